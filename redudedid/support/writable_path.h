// Whether a file could be made at a path.
#pragma once

#include <string>

namespace redudedid {

// True when the path or one of the folders above it is writable; false at
// "/" or an empty path.
bool test_path_validity(const std::string& path);

}  // namespace redudedid
