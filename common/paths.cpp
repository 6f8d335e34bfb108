/*
 * Finds the home folder, lowers a path's extension and creates chains of folders for the owner
 * alone.
 */
#include "common/paths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "common/text.h"

namespace common {

std::optional<std::filesystem::path> home_folder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = ::getpwuid(::getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return std::nullopt;
}

std::string extension_lower(const std::filesystem::path& path) {
    return text::lower_ascii(path.extension().string());
}

bool create_private_dirs(const std::filesystem::path& dir, std::error_code& ec) {
    ec.clear();
    if (std::filesystem::is_directory(dir, ec)) return true;
    ec.clear();
    const auto parent = dir.parent_path();
    // Parents come first because mkdir makes one level only; parent != dir ends the recursion at
    // "/", which is its own parent.
    if (!parent.empty() && parent != dir && !create_private_dirs(parent, ec)) return false;
    // mkdir only ever takes bits away through the umask, never adds them.
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        ec = std::error_code(errno, std::generic_category());
        return false;
    }
    // EEXIST may mean that another process made the folder meanwhile or that a file has the name,
    // so this check decides.
    if (!std::filesystem::is_directory(dir, ec)) {
        if (!ec) ec = std::make_error_code(std::errc::not_a_directory);
        return false;
    }
    return true;
}

}  // namespace common
