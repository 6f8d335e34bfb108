// The waveform picture: one stroke per column from the column's smallest to
// its largest sample, coloured by the column's amplitude.
#include <algorithm>
#include <cmath>

#include "lookup/measuring/images.h"

namespace lookup {
namespace {

constexpr std::uint8_t kBackground[4] = {22, 33, 62, 255};
constexpr std::uint8_t kLoud[4] = {233, 69, 96, 255};
constexpr std::uint8_t kMid[4] = {241, 250, 140, 255};
constexpr std::uint8_t kQuiet[4] = {124, 131, 253, 255};
constexpr std::uint8_t kCentre[4] = {42, 42, 74, 180};

void put(Image& image, int x, int y, const std::uint8_t (&colour)[4]) {
    std::copy(colour, colour + 4, image.pixels.begin() + (static_cast<size_t>(y) * image.width + x) * 4);
}

int row_of(double position, int height) {
    // Cut toward zero first, then keep it inside the picture.
    double cut = std::trunc(position);
    if (!(cut >= 0)) return 0;
    if (cut > height - 1) return height - 1;
    return static_cast<int>(cut);
}

}  // namespace

const char* const kWaveformFilters = "aformat=sample_fmts=flt:sample_rates=8000:channel_layouts=mono";

Image render_waveform(std::span<const float> samples, int width, int height) {
    if (width <= 0 || height <= 0 || samples.size() < static_cast<size_t>(width)) return {};
    const size_t per_column = std::max<size_t>(1, samples.size() / static_cast<size_t>(width));
    Image image{width, height, 4, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) std::copy(kBackground, kBackground + 4, image.pixels.begin() + i);

    const int mid = height / 2;
    for (int x = 0; x < width; ++x) {
        auto column = samples.subspan(static_cast<size_t>(x) * per_column, per_column);
        auto [lo, hi] = std::minmax_element(column.begin(), column.end());
        const double smallest = *lo, largest = *hi;
        const int top = row_of(mid - largest * mid * 0.95, height);
        const int bottom = row_of(mid - smallest * mid * 0.95, height);
        const double amplitude = std::max(std::fabs(smallest), std::fabs(largest));
        const auto& colour = amplitude > 0.95 ? kLoud : amplitude > 0.7 ? kMid : kQuiet;
        for (int y = top; y <= bottom; ++y) put(image, x, y, colour);
    }
    // The centre line replaces what is under it, alpha included.
    for (int x = 0; x < width; ++x) put(image, x, mid, kCentre);
    return image;
}

void WaveformSink::consume(const redudedid::decoding::SampleBlock& block) {
    if (!finite_) return;
    const auto* data = static_cast<const float*>(block.data);
    const std::size_t n = block.frames * static_cast<std::size_t>(block.format.channels);
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) finite = finite && std::isfinite(data[i]);
    if (!finite) {
        finite_ = false;
        samples_ = {};
        return;
    }
    samples_.insert(samples_.end(), data, data + n);
}

Bytes WaveformSink::png() const {
    if (!finite_) return {};
    return encode_png(render_waveform(samples_, width_, height_));
}

Bytes generate_waveform(const std::string& path, int width, int height) {
    namespace dec = redudedid::decoding;
    try {
        dec::Decoder decoder(path);
        WaveformSink sink(width, height);
        decoder.run({dec::Branch{kWaveformFilters, dec::SampleType::f32, false, &sink}});
        return sink.png();
    } catch (const dec::DecodeError&) {
        return {};  // a file that cannot be decoded has no picture
    }
}

}  // namespace lookup
