// ffprobe's JSON stream description into the stream facts.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/stream_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)lookup::parse_stream_info(fuzzsupport::as_text(data, size));
    return 0;
}
