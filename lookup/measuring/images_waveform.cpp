// The waveform picture: one stroke per column from the column's smallest to
// its largest sample, coloured by the column's amplitude.
#include <algorithm>
#include <cmath>

#include "lookup/measuring/fingerprint.h"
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

const redudedid::decoding::FormatRequest kWaveformFormat{redudedid::decoding::SampleType::f32, 8000, true};

namespace {

// The picture of columns given by their smallest and largest sample.
Image draw_columns(const std::vector<std::pair<float, float>>& columns, int height) {
    const int width = static_cast<int>(columns.size());
    Image image{width, height, 4, {}};
    image.pixels.resize(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < image.pixels.size(); i += 4) std::copy(kBackground, kBackground + 4, image.pixels.begin() + i);

    const int mid = height / 2;
    for (int x = 0; x < width; ++x) {
        const double smallest = columns[static_cast<size_t>(x)].first, largest = columns[static_cast<size_t>(x)].second;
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

// Runs of more than this many per column are merged two by two.
constexpr std::size_t kRunsPerColumn = 4;

}  // namespace

Image render_waveform(std::span<const float> samples, int width, int height) {
    if (width <= 0 || height <= 0 || samples.size() < static_cast<size_t>(width)) return {};
    const size_t per_column = std::max<size_t>(1, samples.size() / static_cast<size_t>(width));
    std::vector<std::pair<float, float>> columns;
    for (int x = 0; x < width; ++x) {
        auto column = samples.subspan(static_cast<size_t>(x) * per_column, per_column);
        auto [lo, hi] = std::minmax_element(column.begin(), column.end());
        columns.emplace_back(*lo, *hi);
    }
    return draw_columns(columns, height);
}

void WaveformSink::start(const redudedid::decoding::BlockFormat& format) {
    // One run per column when the stream is as long as declared; else runs
    // of one sample, doubled as they grow too many.
    run_ = 1;
    if (seconds_ && *seconds_ > 0 && *seconds_ < 1e7 && width_ > 0)
        run_ = std::max<std::size_t>(1, static_cast<std::size_t>(std::llround(*seconds_ * format.sample_rate)) /
                                            static_cast<std::size_t>(width_));
}

void WaveformSink::merge_pairs() {
    std::vector<std::pair<float, float>> merged;
    for (std::size_t i = 0; i < runs_.size(); i += 2) {
        auto run = runs_[i];
        if (i + 1 < runs_.size())
            run = {std::min(run.first, runs_[i + 1].first), std::max(run.second, runs_[i + 1].second)};
        merged.push_back(run);
    }
    // A last run left alone is short of the doubled length.
    in_last_run_ = runs_.size() % 2 ? in_last_run_ : in_last_run_ + run_;
    runs_ = std::move(merged);
    run_ *= 2;
}

void WaveformSink::consume(const redudedid::decoding::SampleBlock& block) {
    if (!finite_) return;
    if (run_ == 0) start(block.format);
    const auto* data = static_cast<const float*>(block.data);
    const std::size_t n = block.frames * static_cast<std::size_t>(block.format.channels);
    bool finite = true;
    for (std::size_t i = 0; i < n; ++i) finite = finite && std::isfinite(data[i]);
    if (!finite) {
        finite_ = false;
        runs_ = {};
        return;
    }
    for (std::size_t i = 0; i < n;) {
        if (runs_.empty() || in_last_run_ == run_) {
            if (runs_.size() >= kRunsPerColumn * static_cast<std::size_t>(std::max(width_, 1)) * 2) {
                merge_pairs();
                continue;
            }
            runs_.emplace_back(data[i], data[i]);
            in_last_run_ = 0;
        }
        const std::size_t take = std::min(n - i, run_ - in_last_run_);
        auto [lo, hi] = std::minmax_element(data + i, data + i + take);
        auto& run = runs_.back();
        run = {std::min(run.first, *lo), std::max(run.second, *hi)};
        in_last_run_ += take;
        samples_ += take;
        i += take;
    }
}

Bytes WaveformSink::png() const {
    if (!finite_ || width_ <= 0 || height_ <= 0 || samples_ < static_cast<std::size_t>(width_) || runs_.empty())
        return {};
    // Column x spans samples x·b to (x+1)·b - 1 and takes the runs that
    // start there (the run holding its first sample when none does): the
    // run itself when the stream was as long as declared.
    const std::size_t per_column = std::max<std::size_t>(1, samples_ / static_cast<std::size_t>(width_));
    std::vector<std::pair<float, float>> columns;
    for (std::size_t x = 0; x < static_cast<std::size_t>(width_); ++x) {
        const std::size_t first = x * per_column, end = first + per_column;
        std::size_t j = (first + run_ - 1) / run_;
        if (j * run_ >= end || j >= runs_.size()) j = std::min(first / run_, runs_.size() - 1);
        auto column = runs_[j];
        for (++j; j < runs_.size() && j * run_ < end; ++j)
            column = {std::min(column.first, runs_[j].first), std::max(column.second, runs_[j].second)};
        columns.push_back(column);
    }
    return encode_png(draw_columns(columns, height_));
}

Bytes generate_waveform(const std::string& path, int width, int height) {
    namespace dec = redudedid::decoding;
    try {
        dec::Decoder decoder(path);
        WaveformSink sink(width, height, declared_duration(decoder.facts()));
        decoder.run({dec::Branch{kWaveformFormat, &sink}});
        return sink.png();
    } catch (const dec::DecodeError&) {
        return {};  // a file that cannot be decoded has no picture
    }
}

}  // namespace lookup
