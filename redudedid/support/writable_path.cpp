/*
 * Climbs from the given path towards the root, asking at each level for write access, so folders
 * that do not exist yet are passed over.
 */
#include "redudedid/support/writable_path.h"

#include <unistd.h>

#include <filesystem>

namespace redudedid {

namespace fs = std::filesystem;

bool test_path_validity(const std::string& path) {
    fs::path p(path);
    for (;;) {
        const std::string s = p.string();
        // A relative path such as "a/b" climbs to "a" and then to empty text, which ends the loop
        // here.
        if (s.empty() || s == "/") return false;
        if (::access(s.c_str(), W_OK) == 0) return true;
        const fs::path parent = p.parent_path();
        if (parent == p) return false;
        p = parent;
    }
}

}  // namespace redudedid
