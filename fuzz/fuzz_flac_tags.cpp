// FLAC metadata: the Vorbis comment fields and the pictures, read by TagLib
// through the pipeline's own file handling (the sniffing of the file kind,
// an ID3v2 tag in front of the stream, the choice of the front cover).
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/file/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::write_file("input.flac", data, size);
    const lookup::TagRecord tags = lookup::read_tags(path);
    (void)lookup::to_json(tags).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    (void)lookup::read_embedded_cover(path);
    return 0;
}
