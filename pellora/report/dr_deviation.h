// The line under the DR badge that compares the file's DR with the mean of
// the other documented pressings.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace pellora {

// Rich text of the deviation line, or nothing when it stays hidden: no other
// DR converts to an integer, or the file is within 2 of their mean.
// `other_drs` holds the `dr` field of each other pressing (absent allowed).
std::optional<std::string> dr_deviation_html(long long dr,
                                             const std::vector<std::optional<std::string>>& other_drs);

}  // namespace pellora
