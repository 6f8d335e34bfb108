// The ID3v2 tag block of a DSF or DFF file, found by walking the file's own
// chunk layout (the tag reader does not know these formats).
#pragma once

#include <optional>
#include <string>

namespace lookup {

// The raw bytes of the whole ID3v2 tag, or empty when the file is not DSF or
// DFF, has no tag, or the tag's place or size is damaged. Reads only the
// headers and the tag itself. Throws only std::bad_alloc (a tag is at most
// 64 MiB).
std::optional<std::string> read_dsd_id3(const std::string& path);

}  // namespace lookup
