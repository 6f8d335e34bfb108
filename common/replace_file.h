// Replacing a file whole: the new content goes to a fresh file beside the
// target, is flushed to disk, and is renamed over the target in one step.
// Readers see the old file or the new one, never a part; a write that fails
// (a full disk, a file-size limit) leaves the old file as it was.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace common {

// Permission bits of the new file.
enum class FileAccess {
    owner_only,           // 0600, whatever the old file had (keys, secrets)
    owner_only_when_new,  // 0600 for a new file; an existing one keeps its bits
    usual,                // 0666 less the umask for a new file; an existing one keeps its bits
};

// Writes `content` as the new `target`. The fresh file is made with O_EXCL
// under a name of its own, so nothing planted at that name is followed; a
// link at `target` itself is replaced by the file, not written through.
// Returns the reason when the file could not be written (and nothing was
// changed), nothing on success.
std::optional<std::string> replace_file(const std::filesystem::path& target, std::string_view content,
                                        FileAccess access);

// A hidden name beside `file` for a copy being prepared: ".NAME" + `tag` +
// "XXXXXX" (six characters for mkstemp), with NAME cut at a character
// boundary so that the whole name fits the folder's longest name.
std::string sibling_name_template(const std::filesystem::path& file, std::string_view tag);

// The longest file name the folder accepts, in bytes (255 when it cannot say).
std::size_t longest_name(const std::filesystem::path& folder);

}  // namespace common
