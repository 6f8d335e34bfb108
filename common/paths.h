// Where things live: the user's home folder, and folders for the owner
// alone (settings folders hold keys and paths that other users of the
// machine have no business reading).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

namespace common {

// $HOME when set and not empty, else the password database's entry; empty
// when neither says. Callers choose their own fallback.
std::optional<std::filesystem::path> home_folder();

// The path's last extension with its dot, A-Z lowered (".flac" for
// "Track.FLAC"); empty when it has none (".flac" alone is a name, not an
// extension).
std::string extension_lower(const std::filesystem::path& path);

// Creates `dir` and each missing parent with mode 0700, whatever the umask.
// Folders that already exist are left as they are. False with `ec` set when
// a folder cannot be made or a part of the path is not a folder.
bool create_private_dirs(const std::filesystem::path& dir, std::error_code& ec);

}  // namespace common
