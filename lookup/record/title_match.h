// Loose comparison of album titles, used to accept release-group search hits.
#pragma once

#include <string>

namespace lookup {

// Lower case, only a-z, 0-9 and blanks kept (accented and non-Latin letters
// are dropped), trimmed.
std::string _normalize_title(const std::string& title);

// Equal normalised or blank-free forms match, and so does a blank-free form
// found inside the other when it is longer than 0.8 times the other's length.
bool _titles_match(const std::string& a, const std::string& b);

}  // namespace lookup
