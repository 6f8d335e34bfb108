// The ID3v2 chunk of DSF and DFF files: the container walk that finds the
// tag, then TagLib over the tag's bytes for the fields and the picture.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/file/dsd_id3.h"
#include "lookup/file/tags.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::write_file("input.dsf", data, size);
    const auto tag = lookup::read_dsd_id3(path);
    if (tag && (tag->size() < 10 || tag->compare(0, 3, "ID3") != 0)) __builtin_trap();  // not a tag
    (void)lookup::read_tags(path);
    (void)lookup::read_embedded_cover(path);
    return 0;
}
