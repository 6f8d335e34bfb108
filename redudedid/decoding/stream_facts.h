// The facts of an opened file as the probing program reported them.
// Private to redudedid/decoding.
#pragma once

#include <cstdint>

#include "redudedid/decoding/decoder.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace redudedid::decoding {

StreamFacts read_stream_facts(const AVFormatContext& format, int stream_index, std::int64_t file_size);

}  // namespace redudedid::decoding
