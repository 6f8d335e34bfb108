// Writes samples as a 16-bit PCM WAV file.
#pragma once

#include <filesystem>

#include "redudedid/measuring/sample_view.h"

namespace redudedid {

// One channel per column, the whole part of `rate` as frame rate; every sample
// times 32767.5, truncated toward zero (clamped to the 16-bit range), written
// interleaved and little-endian. Replaces an existing file.
// Throws std::runtime_error when the file cannot be written.
void wav_write(const std::filesystem::path& path, double rate, const SampleView& samples);

}  // namespace redudedid
