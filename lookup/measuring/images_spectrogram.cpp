// The spectrogram picture: levels normalised between two percentiles,
// highest frequency on top, resized with corner-aligned bilinear
// interpolation and coloured with magma.
#include <algorithm>
#include <iterator>
#include <map>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <utility>

#include "lookup/measuring/fingerprint.h"
#include "lookup/measuring/images.h"
#include "lookup/measuring/magma.h"
#include "lookup/measuring/spectrum_frames.h"

namespace lookup {
namespace {

// Input position read by output index `i` when `out` samples span `in`.
double aligned(int i, int out, size_t in) {
    return out > 1 ? static_cast<double>(i) * static_cast<double>(in - 1) / (out - 1) : 0.0;
}

}  // namespace

// The picture is made while the columns arrive: only the columns and the
// frequency rows that its bilinear resizing reads are kept. Which columns
// those are depends on how many there will be, which the stream's declared
// length tells before decoding; columns at a regular stride are kept as
// well (the stride doubling whenever they grow too many), so that a length
// declared wrongly or not at all still gives a picture, read from the kept
// columns nearest to each wanted one.
struct SpectrogramDrawing::State {
    int width, height;
    std::vector<int> slot_of_bin;       // -1 for a bin no row reads
    std::vector<size_t> wanted;         // columns read when the length is as declared, ascending
    size_t stride = 1;
    size_t strided = 0;                 // kept columns that are only on the stride
    std::map<size_t, std::vector<float>> kept;  // column index -> powers of the read bins
    SpectrumFrames frames;

    State(int w, int h, double rate, std::optional<size_t> expected_samples)
        : width(w), height(h), slot_of_bin(SpectrumFrames::kBins, -1),
          frames(rate, [this](size_t index, std::span<const float> powers) { take(index, powers); }) {
        const size_t rows = SpectrumFrames::kBins - 1;
        int slots = 0;
        for (int r = 0; r < height; ++r) {
            const size_t y0 = std::min(static_cast<size_t>(aligned(r, height, rows)), rows - 1);
            for (size_t y : {y0, std::min(y0 + 1, rows - 1)})
                if (slot_of_bin[rows - 1 - y] < 0) slot_of_bin[rows - 1 - y] = slots++;
        }
        const size_t expected = expected_samples ? SpectrumFrames::columns_of(*expected_samples) : 0;
        if (expected > 0) {
            for (int c = 0; c < width; ++c) {
                const size_t x0 = std::min(static_cast<size_t>(aligned(c, width, expected)), expected - 1);
                wanted.push_back(x0);
                wanted.push_back(std::min(x0 + 1, expected - 1));
            }
            std::sort(wanted.begin(), wanted.end());
            wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
            stride = std::max<size_t>(1, expected / static_cast<size_t>(std::max(width, 1)));
        }
    }

    bool is_wanted(size_t index) const { return std::binary_search(wanted.begin(), wanted.end(), index); }

    void take(size_t index, std::span<const float> powers) {
        const bool want = is_wanted(index);
        const bool on_stride = index % stride == 0;
        if (!want && !on_stride) return;
        std::vector<float>& column = kept[index];
        column.resize(static_cast<size_t>(std::count_if(slot_of_bin.begin(), slot_of_bin.end(), [](int s) { return s >= 0; })));
        for (size_t bin = 0; bin < slot_of_bin.size(); ++bin)
            if (slot_of_bin[bin] >= 0) column[static_cast<size_t>(slot_of_bin[bin])] = powers[bin];
        if (want) return;
        // Too many columns on the stride: every other one goes.
        if (++strided <= 2 * static_cast<size_t>(std::max(width, 1))) return;
        stride *= 2;
        strided = 0;
        for (auto it = kept.begin(); it != kept.end();) {
            if (is_wanted(it->first)) {
                ++it;
            } else if (it->first % stride != 0) {
                it = kept.erase(it);
            } else {
                ++strided;
                ++it;
            }
        }
    }
};

namespace {

// The levels at two percentiles of all powers, with linear interpolation
// between the two nearest ranks; powers order like their levels.
std::pair<double, double> percentiles(const PowerHistogram& counts, double p_low, double p_high) {
    const std::uint64_t last = counts.total() - 1;
    auto at = [&](double p) {
        const double pos = p / 100.0 * static_cast<double>(last);
        const std::uint64_t lo = static_cast<std::uint64_t>(std::floor(pos));
        const double a = SpectrumFrames::level_of(counts.at_rank(lo));
        const double b = SpectrumFrames::level_of(counts.at_rank(std::min(lo + 1, last)));
        return a + (b - a) * (pos - static_cast<double>(lo));
    };
    return {at(p_low), at(p_high)};
}

}  // namespace

SpectrogramDrawing::SpectrogramDrawing(int width, int height, double rate, std::optional<size_t> expected_samples)
    : state_(std::make_unique<State>(width, height, rate, expected_samples)) {}
SpectrogramDrawing::~SpectrogramDrawing() = default;

void SpectrogramDrawing::feed(std::span<const float> samples) { state_->frames.feed(samples); }

SpectrogramImage SpectrogramDrawing::image() const {
    const State& s = *state_;
    const int width = s.width, height = s.height;
    const size_t columns = s.frames.columns();
    if (width <= 0 || height <= 0 || !s.frames.valid() || columns == 0 || s.kept.empty()) return {};
    double low, high;
    std::tie(low, high) = percentiles(s.frames.histogram(), 5.0, 99.5);
    if (high - low < 10) low = high - 60;
    const double range = high - low;
    auto normalised = [&](const std::vector<float>& column, size_t bin) {
        const float power = column[static_cast<size_t>(s.slot_of_bin[bin])];
        return std::clamp((SpectrumFrames::level_of(power) - low) / range, 0.0, 1.0);
    };

    // The Nyquist row is dropped; row 0 of the picture is the highest kept bin.
    const size_t rows = SpectrumFrames::kBins - 1;
    Image image{width, height, 3, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * 3);
    for (int c = 0; c < width; ++c) {
        // The kept columns around the wanted position: the two neighbours
        // themselves when the length came as declared.
        const double x = aligned(c, width, columns);
        auto after = s.kept.upper_bound(static_cast<size_t>(x));
        auto before = std::prev(after);
        if (after == s.kept.end() || static_cast<double>(before->first) == x) after = before;
        const std::vector<float>& col0 = before->second;
        const std::vector<float>& col1 = after->second;
        const double fx = after->first == before->first
                              ? 0.0
                              : (x - static_cast<double>(before->first)) / static_cast<double>(after->first - before->first);
        for (int r = 0; r < height; ++r) {
            const double y = aligned(r, height, rows);
            const size_t y0 = std::min(static_cast<size_t>(y), rows - 1);
            const size_t y1 = std::min(y0 + 1, rows - 1);
            const double fy = y - static_cast<double>(y0);
            const size_t bin0 = rows - 1 - y0, bin1 = rows - 1 - y1;
            const double top = normalised(col0, bin0) * (1 - fx) + normalised(col1, bin0) * fx;
            const double bottom = normalised(col0, bin1) * (1 - fx) + normalised(col1, bin1) * fx;
            const Rgb colour = magma(std::clamp(top * (1 - fy) + bottom * fy, 0.0, 1.0));
            auto* px = image.pixels.data() + (static_cast<size_t>(r) * width + c) * 3;
            px[0] = colour.r;
            px[1] = colour.g;
            px[2] = colour.b;
        }
    }
    return {std::move(image), DbRange{low, high}};
}

namespace {

// Nearest tenth of a dB, exact halves to the even digit.
double tenth_of_db(double level) { return std::nearbyint(level * 10) / 10; }

}  // namespace

const redudedid::decoding::FormatRequest kSpectrogramFormat{redudedid::decoding::SampleType::f32, 44100, true};

std::optional<redudedid::decoding::FormatRequest> full_band_request(const redudedid::decoding::StreamFacts& facts) {
    using redudedid::decoding::SampleType;
    if (facts.codec_name.starts_with("dsd")) return redudedid::decoding::FormatRequest{SampleType::f32, 192000, true};
    if (facts.sample_rate > 48000) return redudedid::decoding::FormatRequest{SampleType::f32, 0, true};
    return std::nullopt;
}

SpectrogramImage render_spectrogram(std::span<const float> samples, int width, int height) {
    SpectrogramDrawing drawing(width, height, 44100, samples.size());
    drawing.feed(samples);
    return drawing.image();
}

SpectrogramSink::SpectrogramSink(int width, int height, std::optional<double> seconds)
    : width_(width), height_(height), seconds_(seconds) {}
SpectrogramSink::~SpectrogramSink() = default;

void SpectrogramSink::start(const redudedid::decoding::BlockFormat& format) {
    rate_ = format.sample_rate;
    std::optional<size_t> expected;
    if (seconds_ && *seconds_ > 0 && *seconds_ < 1e7)
        expected = static_cast<size_t>(std::llround(*seconds_ * format.sample_rate));
    drawing_ = std::make_unique<SpectrogramDrawing>(width_, height_, format.sample_rate, expected);
}

void SpectrogramSink::consume(const redudedid::decoding::SampleBlock& block) {
    if (!drawing_) start(block.format);
    const auto* data = static_cast<const float*>(block.data);
    drawing_->feed(std::span<const float>(data, block.frames * static_cast<std::size_t>(block.format.channels)));
}

SpectrogramPicture SpectrogramSink::picture() const {
    if (!drawing_) return {};
    SpectrogramImage drawn = drawing_->image();
    SpectrogramPicture out;
    out.png = encode_png(drawn.image);
    out.rate = rate_;
    if (!out.png.empty() && drawn.db_range)
        out.db_range = DbRange{tenth_of_db(drawn.db_range->low), tenth_of_db(drawn.db_range->high)};
    return out;
}

Bytes generate_spectrogram(const std::string& path, int width, int height) {
    namespace dec = redudedid::decoding;
    try {
        dec::Decoder decoder(path);
        SpectrogramSink sink(width, height, declared_duration(decoder.facts()));
        decoder.run({dec::Branch{kSpectrogramFormat, &sink}});
        return sink.picture().png;
    } catch (const dec::DecodeError&) {
        return {};  // a file that cannot be decoded has no picture
    }
}

}  // namespace lookup
