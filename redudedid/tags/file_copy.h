// Changing an audio file through a copy beside it.
//
// The file is copied under a hidden name (".NAME.drtag-XXXXXX"), the copy is
// changed and checked, and only then moved over the file in one rename: an
// interrupted or failed change never leaves a half-written audio file. A run
// killed in the middle leaves its copy behind; a later run removes such
// stale copies.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace redudedid {

class CheckedStream;

// Copies `file` (a link is followed: what it points at is replaced), calls
// `edit` with a stream over the copy, checks that every write of the edit
// reached the copy whole and that it is on disk, and moves the copy over the
// file with the file's mode (and, where allowed, its owner). On any failure
// the file is left as it was, the copy is removed and TaggingError says why,
// without the path (the caller names the file).
void edit_through_copy(const std::filesystem::path& file, const std::function<void(CheckedStream&)>& edit);

// Removes from `folder` the copies that an interrupted edit_through_copy
// left: hidden files of its name pattern, regular files of this user, last
// changed before `run_start`, and not held by a running edit (which keeps
// its copy locked). Returns the paths removed.
std::vector<std::filesystem::path> remove_stale_copies(const std::filesystem::path& folder,
                                                       std::chrono::system_clock::time_point run_start);

// True when `name` has the pattern of a copy: ".", anything, ".drtag-" and
// six characters of [A-Za-z0-9].
bool is_copy_name(const std::string& name);

}  // namespace redudedid
