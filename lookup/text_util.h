// Small text helpers shared by the pipeline's pure units.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace lookup::text {

std::string trim(std::string_view s);             // blanks, tabs and line ends at both ends
std::string lower_ascii(std::string_view s);      // A-Z only; other bytes unchanged
std::string upper_ascii(std::string_view s);
bool contains(std::string_view haystack, std::string_view needle);
bool starts_with(std::string_view s, std::string_view prefix);
std::vector<std::string> split_any(std::string_view s, std::string_view separators);
std::vector<std::string> split_blanks(std::string_view s);  // at runs of white space, no empty parts
std::string first_chars(std::string_view s, size_t n);       // at most n bytes

}  // namespace lookup::text
