// Small text helpers shared by the pipeline's pure units.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lookup::text {

std::string trim(std::string_view s);             // white space at both ends, Unicode spaces too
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

}  // namespace lookup::text
