// Codecs that keep no samples of their own: what they decode to says
// nothing of a bit depth, and their band ends where the encoder chose.
#pragma once

#include <string>

namespace lookup {

// True for the decoder names of MP3, MP2, AAC, Vorbis, Opus, WMA,
// Musepack, AC-3 and E-AC-3.
bool lossy_codec(const std::string& codec_name);

}  // namespace lookup
