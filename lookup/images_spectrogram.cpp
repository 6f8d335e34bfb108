// The spectrogram picture: levels normalised between two percentiles,
// highest frequency on top, resized with corner-aligned bilinear
// interpolation and coloured with magma.
#include <algorithm>
#include <cmath>
#include <tuple>

#include "lookup/images.h"
#include "lookup/images_decode.h"
#include "lookup/magma.h"
#include "lookup/settings.h"
#include "lookup/spectrum_frames.h"

namespace lookup {
namespace {

// The levels at two percentiles (p_low < p_high) of all values, with linear
// interpolation between the two nearest ranks. Works on powers, whose order
// is the order of their levels; reorders `values`.
std::pair<double, double> percentiles(std::vector<float>& values, double p_low, double p_high) {
    auto at = [&](double p, std::vector<float>::iterator first) {
        const double position = p / 100.0 * static_cast<double>(values.size() - 1);
        const size_t below = static_cast<size_t>(std::floor(position));
        auto nth = values.begin() + static_cast<std::ptrdiff_t>(below);
        std::nth_element(first, nth, values.end());
        const double low = SpectrumFrames::level_of(*nth);
        if (below + 1 >= values.size()) return std::pair{low, nth};
        const double high = SpectrumFrames::level_of(*std::min_element(nth + 1, values.end()));
        return std::pair{low + (high - low) * (position - static_cast<double>(below)), nth};
    };
    auto [low, split] = at(p_low, values.begin());
    // Everything after the first rank is at least as large: the second search
    // needs only that part.
    auto [high, unused] = at(p_high, split);
    (void)unused;
    return {low, high};
}

// Input position read by output index `i` when `out` samples span `in`.
double aligned(int i, int out, size_t in) {
    return out > 1 ? static_cast<double>(i) * static_cast<double>(in - 1) / (out - 1) : 0.0;
}

Image render(const SpectrumFrames& frames, int width, int height) {
    if (width <= 0 || height <= 0 || !frames.valid() || frames.columns() == 0) return {};
    double low, high;
    {
        std::vector<float> scratch = frames.powers();
        std::tie(low, high) = percentiles(scratch, 5.0, 99.5);
    }
    if (high - low < 10) low = high - 60;
    const double range = high - low;
    auto normalised = [&](size_t bin, size_t column) {
        return std::clamp((SpectrumFrames::level_of(frames.power(bin, column)) - low) / range, 0.0, 1.0);
    };

    // The 22050 Hz row is dropped; row 0 of the picture is the highest kept bin.
    const size_t rows = SpectrumFrames::kBins - 1;
    const size_t columns = frames.columns();
    Image image{width, height, 3, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int r = 0; r < height; ++r) {
        const double y = aligned(r, height, rows);
        const size_t y0 = std::min(static_cast<size_t>(y), rows - 1);
        const size_t y1 = std::min(y0 + 1, rows - 1);
        const double fy = y - static_cast<double>(y0);
        const size_t bin0 = rows - 1 - y0, bin1 = rows - 1 - y1;
        for (int c = 0; c < width; ++c) {
            const double x = aligned(c, width, columns);
            const size_t x0 = std::min(static_cast<size_t>(x), columns - 1);
            const size_t x1 = std::min(x0 + 1, columns - 1);
            const double fx = x - static_cast<double>(x0);
            const double top = normalised(bin0, x0) * (1 - fx) + normalised(bin0, x1) * fx;
            const double bottom = normalised(bin1, x0) * (1 - fx) + normalised(bin1, x1) * fx;
            const Rgb colour = magma(std::clamp(top * (1 - fy) + bottom * fy, 0.0, 1.0));
            auto* px = image.pixels.data() + (static_cast<size_t>(r) * width + c) * 3;
            px[0] = colour.r;
            px[1] = colour.g;
            px[2] = colour.b;
        }
    }
    return image;
}

}  // namespace

Image render_spectrogram(std::span<const float> samples, int width, int height) {
    SpectrumFrames frames;
    frames.feed(samples);
    return render(frames, width, height);
}

Bytes generate_spectrogram(const std::string& path, int width, int height) {
    try {
        SpectrumFrames frames;
        bool ok = decode_mono_f32(tools().ffmpeg, path, 44100,
                                  [&](std::span<const float> chunk) { frames.feed(chunk); });
        if (!ok) return {};
        return encode_png(render(frames, width, height));
    } catch (...) {
        return {};
    }
}

}  // namespace lookup
