// Short-time power spectrum levels of a mono 44100 Hz signal, built while
// the samples arrive: 4096-sample periodic-Hann segments with a hop of 2048,
// each segment's mean removed, one-sided power density.
#pragma once

#include <cmath>
#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "common/fft.h"
#include "common/huge_page_allocator.h"

namespace lookup {

class SpectrumFrames {
public:
    static constexpr int kSegment = 4096;
    static constexpr int kHop = 2048;
    static constexpr int kBins = kSegment / 2 + 1;  // 0 Hz ... 22050 Hz

    SpectrumFrames();
    ~SpectrumFrames();
    SpectrumFrames(const SpectrumFrames&) = delete;
    SpectrumFrames& operator=(const SpectrumFrames&) = delete;

    // Appends samples; a non-finite one spoils the result.
    void feed(std::span<const float> samples);

    bool valid() const { return finite_; }
    size_t samples() const { return total_; }
    size_t columns() const { return columns_; }
    // Power density + 1e-10 of bin `bin` (0 ... kBins - 1) in column
    // `column`; its level in dB is 10 log10 of it. Powers are kept rather than
    // levels: the order is the same, and only the few values a picture reads
    // need a logarithm.
    float power(size_t bin, size_t column) const {
        return blocks_[column / kBlockColumns][(column % kBlockColumns) * kBins + bin];
    }
    static double level_of(float power) { return 10.0 * std::log10(static_cast<double>(power)); }
    // How many stored powers have each value of the top 16 bits of their bit
    // pattern (positive floats order like their bit patterns); counted while
    // the columns are made, so finding a percentile needs one pass less.
    const std::vector<size_t>& high_bits_count() const { return high_count_; }
    // Calls f(value) for every stored power, in no particular order.
    template <typename F>
    void for_each_power(F&& f) const {
        for (size_t b = 0; b < blocks_.size(); ++b) {
            const size_t filled = std::min(kBlockColumns, columns_ - b * kBlockColumns) * kBins;
            for (size_t i = 0; i < filled; ++i) f(blocks_[b][i]);
        }
    }

private:
    void feed_piece(std::span<const float> samples);
    void transform_segment();

    const std::vector<double> window_;
    const double window_energy_;
    std::vector<float> pending_;  // samples not yet consumed by a whole segment
    std::vector<size_t> high_count_ = std::vector<size_t>(65536, 0);
    // Columns live in blocks of fixed size (about 8 MB, on huge pages):
    // growing never moves what is stored.
    static constexpr size_t kBlockColumns = 1024;
    struct BlockFree {
        void operator()(float* p) const { common::HugePageAllocator<float>().deallocate(p, 0); }
    };
    std::vector<std::unique_ptr<float[], BlockFree>> blocks_;
    std::optional<double> first_half_sum_;  // of the next segment, once known
    size_t total_ = 0;
    size_t columns_ = 0;
    bool finite_ = true;
    std::unique_ptr<common::RealFft> fft_;
};

}  // namespace lookup
