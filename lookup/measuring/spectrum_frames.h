// Short-time power spectrum of a mono signal, computed while the samples
// arrive: 4096-sample periodic-Hann segments with a hop of 2048, each
// segment's mean removed, one-sided power density. Each column is handed to
// the caller as soon as it is made and is not kept; what the whole file
// needs afterwards (the spread of all levels) is counted on the way.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/fft.h"

namespace lookup {

// How many powers fell in each of 2^17 narrow value ranges (a positive
// float's top 17 bits after the sign: its exponent and 9 bits of mantissa,
// so a range spans 1/512 of its value, 0.008 dB), with the smallest and
// largest power of each. Ranks are then found without keeping the powers:
// within a range they are taken as evenly spread between its two ends.
class PowerHistogram {
public:
    PowerHistogram();
    void add(float power) {
        Range& range = ranges_[std::bit_cast<std::uint32_t>(power) >> kDropped];
        if (range.count++ == 0) {
            range.smallest = range.largest = power;
        } else {
            range.smallest = std::min(range.smallest, power);
            range.largest = std::max(range.largest, power);
        }
        ++total_;
    }
    std::uint64_t total() const { return total_; }
    // The power of the given rank (0-based, ascending); `rank` < total().
    double at_rank(std::uint64_t rank) const;

private:
    static constexpr int kDropped = 14;
    struct Range {
        std::uint64_t count = 0;
        float smallest = 0, largest = 0;
    };
    std::vector<Range> ranges_;
    std::uint64_t total_ = 0;
};

class SpectrumFrames {
public:
    static constexpr int kSegment = 4096;
    static constexpr int kHop = 2048;
    static constexpr int kBins = kSegment / 2 + 1;  // 0 Hz ... rate / 2

    // `column(index, powers)` gets each column's kBins powers (density + 1e-10)
    // as soon as its segment is complete; `rate` is the signal's in Hz.
    using ColumnSink = std::function<void(std::size_t index, std::span<const float> powers)>;
    SpectrumFrames(double rate, ColumnSink column);
    ~SpectrumFrames();
    SpectrumFrames(const SpectrumFrames&) = delete;
    SpectrumFrames& operator=(const SpectrumFrames&) = delete;

    // Appends samples; a non-finite one spoils the result.
    void feed(std::span<const float> samples);

    bool valid() const { return finite_; }
    size_t samples() const { return total_; }
    size_t columns() const { return columns_; }
    // Columns that `samples` samples give.
    static size_t columns_of(size_t samples) { return samples < kSegment ? 0 : (samples - kHop) / kHop; }
    // Every power of every column so far.
    const PowerHistogram& histogram() const { return histogram_; }
    static double level_of(double power) { return 10.0 * std::log10(power); }

private:
    void feed_piece(std::span<const float> samples);
    void transform_segment();

    const double rate_;
    ColumnSink column_sink_;
    const std::vector<double> window_;
    const double window_energy_;
    std::vector<float> pending_;  // samples not yet consumed by a whole segment
    std::vector<float> column_;   // the column being handed over
    PowerHistogram histogram_;
    std::optional<double> first_half_sum_;  // of the next segment, once known
    size_t total_ = 0;
    size_t columns_ = 0;
    bool finite_ = true;
    std::unique_ptr<common::RealFft> fft_;
};

}  // namespace lookup
