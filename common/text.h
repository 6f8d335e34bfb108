// Small text helpers used by the meter, the pipeline and the window.
//
// Texts are UTF-8 byte strings. The "ascii" helpers touch only A-Z and the
// ASCII blanks and leave every other byte alone; the others know the Unicode
// spaces and letters of every script.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace common::text {

std::string trim(std::string_view s);             // white space at both ends, Unicode spaces too
std::string trim_ascii(std::string_view s);       // only " \t\n\v\f\r" at both ends
std::string lower_ascii(std::string_view s);      // A-Z only; other bytes unchanged
std::string upper_ascii(std::string_view s);
bool contains(std::string_view haystack, std::string_view needle);
// The same after lower-casing both texts, letters of every script included
// ("МЕЛОДИЯ" contains "мелодия").
bool contains_ignoring_case(std::string_view haystack, std::string_view needle);
bool equal_ignoring_case(std::string_view a, std::string_view b);
bool starts_with(std::string_view s, std::string_view prefix);
std::vector<std::string> split_any(std::string_view s, std::string_view separators);
std::vector<std::string> split_blanks(std::string_view s);  // at runs of white space (Unicode spaces too), no empty parts
std::string first_chars(std::string_view s, size_t n);       // at most n bytes

// A number through one printf conversion for a double ("%.1f", "%+.2E",
// "%g"): the exact binary value rounded, exact halves to the even digit.
std::string format_number(const char* format, double value);

// &, < and > as entities; with Quotes::escape also " and ' (for attribute values).
enum class Quotes { keep, escape };
std::string html_escape(std::string_view text, Quotes quotes = Quotes::keep);

// Percent-encoding for URLs: letters, digits and "-._~" stay, every other
// byte becomes %XX. A blank becomes "+" in a query value (Blank::plus) or
// "%20" in a path segment (Blank::percent).
enum class Blank { plus, percent };
std::string percent_encode(std::string_view text, Blank blank);

}  // namespace common::text
