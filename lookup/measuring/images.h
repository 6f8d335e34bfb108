// The waveform and spectrogram pictures of one file, as PNG bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "redudedid/decoding/decoder.h"

namespace lookup {

class SpectrumFrames;

// A spectrogram as PNG bytes and the levels its colours run between (both
// empty when it could not be drawn).
struct SpectrogramPicture {
    Bytes png;
    std::optional<DbRange> db_range;  // rounded to 0.1 dB
};

// Filter chains of the two pictures' branches: the file mixed down to one
// channel as 32-bit floats, at 8000 Hz for the waveform and at 44100 Hz for
// the spectrogram (what `ffmpeg -ac 1 -ar RATE -f f32le` gave).
extern const char* const kWaveformFilters;
extern const char* const kSpectrogramFilters;

// Collects the waveform branch; `png()` draws the envelope after the pass:
// RGBA PNG, dark background, one stroke per column, centre line. Empty when
// there are too few samples or one is not finite.
class WaveformSink : public redudedid::decoding::SampleSink {
public:
    WaveformSink(int width = 800, int height = 120) : width_(width), height_(height) {}
    void consume(const redudedid::decoding::SampleBlock& block) override;
    Bytes png() const;

private:
    int width_, height_;
    std::vector<float> samples_;
    bool finite_ = true;
};

// Builds the short-time power spectrum while the branch runs (4096-point
// Hann segments, hop 2048) without keeping the samples; `picture()` draws it
// in the magma colour map, low frequencies at the bottom: RGB PNG and the
// levels of the map's ends, empty on any failure.
class SpectrogramSink : public redudedid::decoding::SampleSink {
public:
    SpectrogramSink(int width = 800, int height = 200);
    ~SpectrogramSink() override;
    void consume(const redudedid::decoding::SampleBlock& block) override;
    SpectrogramPicture picture() const;

private:
    int width_, height_;
    std::unique_ptr<SpectrumFrames> frames_;
};

// Each decodes the file once for its picture alone. Empty on any failure.
Bytes generate_waveform(const std::string& path, int width = 800, int height = 120);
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

// The spectrogram's pixels and the two levels (exact) that its colours
// run between: the 5th and the 99.5th percentile of all levels, the low one
// moved to 60 dB under the high one when they are less than 10 dB apart.
struct SpectrogramImage {
    Image image;
    std::optional<DbRange> db_range;
};
// Empty image and no range when there are fewer than 4096 samples.
SpectrogramImage render_spectrogram(std::span<const float> samples, int width, int height);

// Empty on failure.
Bytes encode_png(const Image& image);

}  // namespace lookup
