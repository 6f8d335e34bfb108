// The meter's reading of ffprobe's text output (stream summary, tags and the
// [STREAM]/[FORMAT] sections) into one track record.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "redudedid/measuring/read_metadata.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::as_text(data, size);
    (void)redudedid::RetrieveMetadata::parse_probe_text("01 - track.flac", text);
    (void)redudedid::RetrieveMetadata::match_repetitive_title(text);
    return 0;
}
