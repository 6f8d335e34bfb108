// Decoding a file to mono 32-bit float samples through ffmpeg, handed over
// in chunks while the tool runs.
#pragma once

#include <functional>
#include <span>
#include <string>

namespace lookup {

// True when ffmpeg ran to the end with status 0 within its time limit.
// `on_samples` sees every whole sample once, in order.
bool decode_mono_f32(const std::string& ffmpeg, const std::string& path, int rate,
                     const std::function<void(std::span<const float>)>& on_samples);

}  // namespace lookup
