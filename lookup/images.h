// The waveform and spectrogram pictures of one file, as PNG bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "lookup/lookup_result.h"

namespace lookup {

// Decodes the file to mono 8000 Hz floats with ffmpeg (60 s) and draws the
// envelope: RGBA PNG, dark background, one stroke per column, centre line.
// Empty on any failure (tool missing, too few samples, non-finite sample...).
Bytes generate_waveform(const std::string& path, int width = 800, int height = 120);

// Decodes at 44100 Hz and draws the short-time power spectrum (4096-point
// Hann segments, hop 2048) in the magma colour map, low frequencies at the
// bottom: RGB PNG, empty on any failure. The spectrum is computed while
// ffmpeg decodes, without keeping the samples.
Bytes generate_spectrogram(const std::string& path, int width = 800, int height = 200);

// Pure parts, for tests and other callers.
struct Image {
    int width = 0;
    int height = 0;
    int channels = 0;              // 3 (RGB) or 4 (RGBA)
    std::vector<std::uint8_t> pixels;  // row-major, top row first
};

// Empty image (width 0) when there are fewer samples than columns.
Image render_waveform(std::span<const float> samples, int width, int height);
// Empty image when there are fewer than 4096 samples.
Image render_spectrogram(std::span<const float> samples, int width, int height);

// Empty on failure.
Bytes encode_png(const Image& image);

}  // namespace lookup
