// The waveform and spectrogram pictures of one file, as PNG bytes.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "redudedid/decoding/decoder.h"

namespace lookup {

// A spectrogram as PNG bytes and the levels its colours run between (both
// empty when it could not be drawn), with the rate of the samples it was
// drawn from.
// The pass's figure carries a second picture, of the whole band of a stream
// faster than 48 kHz (empty for the others).
struct SpectrogramPicture {
    Bytes png;
    std::optional<DbRange> db_range;  // rounded to 0.1 dB
    double rate = 44100;  // of the samples it was drawn from (Hz): it reaches half of it
    Bytes full_band_png;
    std::optional<DbRange> full_band_db_range;
    std::optional<double> full_band_rate;
};

// The samples of the two pictures' branches: the file mixed down to one
// channel as 32-bit floats, at 8000 Hz for the waveform and at 44100 Hz for
// the spectrogram (what `ffmpeg -ac 1 -ar RATE -f f32le` gives).
extern const redudedid::decoding::FormatRequest kWaveformFormat;
extern const redudedid::decoding::FormatRequest kSpectrogramFormat;

// The samples of the whole-band spectrogram of a stream: mono floats at the
// stream's own rate, or at 192 kHz for DSD (whose own rate is mostly
// noise-shaping far above anything audible); none for streams of 48 kHz and
// below, which the 44.1 kHz picture shows whole already.
std::optional<redudedid::decoding::FormatRequest> full_band_request(const redudedid::decoding::StreamFacts& facts);

// Draws the waveform while the branch runs: the column width comes from the
// declared length (`seconds`), so each column keeps only its smallest and
// largest sample; `png()` draws the envelope after the pass: RGBA PNG, dark
// background, one stroke per column, centre line. Empty when there are too
// few samples or one is not finite.
class WaveformSink : public redudedid::decoding::SampleSink {
public:
    explicit WaveformSink(int width = 800, int height = 120, std::optional<double> seconds = std::nullopt)
        : width_(width), height_(height), seconds_(seconds) {}
    void start(const redudedid::decoding::BlockFormat& format) override;
    void consume(const redudedid::decoding::SampleBlock& block) override;
    Bytes png() const;

private:
    void merge_pairs();

    int width_, height_;
    std::optional<double> seconds_;
    // Smallest and largest sample of each run of `run_` samples, in order;
    // two neighbours merge (and runs double) when there are too many.
    std::vector<std::pair<float, float>> runs_;
    std::size_t run_ = 0;
    std::size_t in_last_run_ = 0;
    std::size_t samples_ = 0;
    bool finite_ = true;
};

// The spectrogram drawn while its samples arrive: see `render_spectrogram`
// for the picture; `rate` is the samples' rate (Hz), `expected_samples`
// how many will come when known. Holds a few columns of the picture's size,
// whatever the length.
struct SpectrogramImage;
class SpectrogramDrawing {
public:
    SpectrogramDrawing(int width, int height, double rate, std::optional<std::size_t> expected_samples);
    ~SpectrogramDrawing();
    SpectrogramDrawing(const SpectrogramDrawing&) = delete;
    SpectrogramDrawing& operator=(const SpectrogramDrawing&) = delete;
    void feed(std::span<const float> samples);
    SpectrogramImage image() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

// Builds the short-time power spectrum while the branch runs (4096-point
// Hann segments, hop 2048) without keeping the samples or the spectrum;
// `picture()` draws it in the magma colour map, low frequencies at the
// bottom, up to half the branch's rate: RGB PNG and the levels of the
// map's ends, empty on any failure. `seconds`: the declared length.
class SpectrogramSink : public redudedid::decoding::SampleSink {
public:
    explicit SpectrogramSink(int width = 800, int height = 200, std::optional<double> seconds = std::nullopt);
    ~SpectrogramSink() override;
    void start(const redudedid::decoding::BlockFormat& format) override;
    void consume(const redudedid::decoding::SampleBlock& block) override;
    SpectrogramPicture picture() const;

private:
    int width_, height_;
    std::optional<double> seconds_;
    double rate_ = 0;
    std::unique_ptr<SpectrogramDrawing> drawing_;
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
