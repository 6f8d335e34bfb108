// The spectrogram picture: levels normalised between two percentiles,
// highest frequency on top, resized with corner-aligned bilinear
// interpolation and coloured with magma.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "lookup/measuring/images.h"
#include "lookup/measuring/magma.h"
#include "lookup/measuring/spectrum_frames.h"

namespace lookup {
namespace {

// Values of the given ranks (0-based, ascending order) among the positive
// finite powers, without sorting or copying them: a positive float's bit
// pattern orders like its value, so one pass counts the values by their top
// 16 bits, and a second counts, inside the buckets that hold the wanted
// ranks, by the low 16 bits, which pins each wanted value down exactly. The
// first count is made while the columns are computed.
std::vector<double> order_statistics(const SpectrumFrames& frames, const std::vector<size_t>& ranks) {
    auto bits_of = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    // The bucket holding `rank` and the rank inside it.
    auto locate = [](const std::vector<size_t>& count, size_t rank) {
        size_t below = 0;
        std::uint32_t slot = 0;
        while (below + count[slot] <= rank) below += count[slot++];
        return std::pair{slot, rank - below};
    };
    const std::vector<size_t>& high_count = frames.high_bits_count();

    std::vector<std::pair<std::uint32_t, size_t>> wants;
    std::vector<std::uint32_t> buckets;
    for (size_t rank : ranks) {
        wants.push_back(locate(high_count, rank));
        if (std::find(buckets.begin(), buckets.end(), wants.back().first) == buckets.end())
            buckets.push_back(wants.back().first);
    }
    std::vector<std::vector<size_t>> low_count(buckets.size(), std::vector<size_t>(65536, 0));
    frames.for_each_power([&](float v) {
        const std::uint32_t bits = bits_of(v);
        for (size_t i = 0; i < buckets.size(); ++i)
            if (buckets[i] == bits >> 16) ++low_count[i][bits & 0xFFFF];
    });

    std::vector<double> result;
    for (const auto& [bucket, offset] : wants) {
        const size_t i = static_cast<size_t>(std::find(buckets.begin(), buckets.end(), bucket) - buckets.begin());
        const std::uint32_t low = locate(low_count[i], offset).first;
        result.push_back(std::bit_cast<float>((bucket << 16) | low));
    }
    return result;
}

// The levels at two percentiles of all powers, with linear interpolation
// between the two nearest ranks; powers order like their levels.
std::pair<double, double> percentiles(const SpectrumFrames& frames, double p_low, double p_high) {
    const size_t last = frames.columns() * SpectrumFrames::kBins - 1;
    const double pos_low = p_low / 100.0 * static_cast<double>(last);
    const double pos_high = p_high / 100.0 * static_cast<double>(last);
    const size_t lo = static_cast<size_t>(std::floor(pos_low)), hi = static_cast<size_t>(std::floor(pos_high));
    auto v = order_statistics(frames, {lo, std::min(lo + 1, last), hi, std::min(hi + 1, last)});
    auto between = [](double a, double b, double fraction) {
        const double la = SpectrumFrames::level_of(static_cast<float>(a));
        const double lb = SpectrumFrames::level_of(static_cast<float>(b));
        return la + (lb - la) * fraction;
    };
    return {between(v[0], v[1], pos_low - static_cast<double>(lo)),
            between(v[2], v[3], pos_high - static_cast<double>(hi))};
}

// Input position read by output index `i` when `out` samples span `in`.
double aligned(int i, int out, size_t in) {
    return out > 1 ? static_cast<double>(i) * static_cast<double>(in - 1) / (out - 1) : 0.0;
}

SpectrogramImage render(const SpectrumFrames& frames, int width, int height) {
    if (width <= 0 || height <= 0 || !frames.valid() || frames.columns() == 0) return {};
    double low, high;
    std::tie(low, high) = percentiles(frames, 5.0, 99.5);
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
    // Column by column: the powers are stored a column after the other, so
    // the reads of one output column stay within two stored columns.
    for (int c = 0; c < width; ++c) {
        const double x = aligned(c, width, columns);
        const size_t x0 = std::min(static_cast<size_t>(x), columns - 1);
        const size_t x1 = std::min(x0 + 1, columns - 1);
        const double fx = x - static_cast<double>(x0);
        for (int r = 0; r < height; ++r) {
            const double y = aligned(r, height, rows);
            const size_t y0 = std::min(static_cast<size_t>(y), rows - 1);
            const size_t y1 = std::min(y0 + 1, rows - 1);
            const double fy = y - static_cast<double>(y0);
            const size_t bin0 = rows - 1 - y0, bin1 = rows - 1 - y1;
            const double top = normalised(bin0, x0) * (1 - fx) + normalised(bin0, x1) * fx;
            const double bottom = normalised(bin1, x0) * (1 - fx) + normalised(bin1, x1) * fx;
            const Rgb colour = magma(std::clamp(top * (1 - fy) + bottom * fy, 0.0, 1.0));
            auto* px = image.pixels.data() + (static_cast<size_t>(r) * width + c) * 3;
            px[0] = colour.r;
            px[1] = colour.g;
            px[2] = colour.b;
        }
    }
    return {std::move(image), DbRange{low, high}};
}

// Nearest tenth of a dB, exact halves to the even digit.
double tenth_of_db(double level) { return std::nearbyint(level * 10) / 10; }

}  // namespace

const char* const kSpectrogramFilters = "aformat=sample_fmts=flt:sample_rates=44100:channel_layouts=mono";

SpectrogramImage render_spectrogram(std::span<const float> samples, int width, int height) {
    SpectrumFrames frames;
    frames.feed(samples);
    return render(frames, width, height);
}

SpectrogramSink::SpectrogramSink(int width, int height)
    : width_(width), height_(height), frames_(std::make_unique<SpectrumFrames>()) {}
SpectrogramSink::~SpectrogramSink() = default;

void SpectrogramSink::consume(const redudedid::decoding::SampleBlock& block) {
    const auto* data = static_cast<const float*>(block.data);
    frames_->feed(std::span<const float>(data, block.frames * static_cast<std::size_t>(block.format.channels)));
}

SpectrogramPicture SpectrogramSink::picture() const {
    SpectrogramImage drawn = render(*frames_, width_, height_);
    SpectrogramPicture out{encode_png(drawn.image), std::nullopt};
    if (!out.png.empty() && drawn.db_range)
        out.db_range = DbRange{tenth_of_db(drawn.db_range->low), tenth_of_db(drawn.db_range->high)};
    return out;
}

Bytes generate_spectrogram(const std::string& path, int width, int height) {
    namespace dec = redudedid::decoding;
    try {
        dec::Decoder decoder(path);
        SpectrogramSink sink(width, height);
        decoder.run({dec::Branch{kSpectrogramFilters, dec::SampleType::f32, false, &sink}});
        return sink.picture().png;
    } catch (const dec::DecodeError&) {
        return {};  // a file that cannot be decoded has no picture
    }
}

}  // namespace lookup
