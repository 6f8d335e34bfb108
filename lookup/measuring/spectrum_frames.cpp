/*
 * Cuts a mono stream into half-overlapping segments and turns each into a column of power
 * densities, which is counted in a histogram and handed to the caller's sink. `feed` splits long
 * input, `feed_piece` buffers it, removes the mean and applies the window, and `transform_segment`
 * works on what was left in the FFT's input buffer. The unfinished tail waits in `pending_`, so
 * segments continue across calls. One infinity or NaN ends the analysis for good, though columns
 * already handed out are not recalled, so `valid` has to be checked at the end.
 */
#include "lookup/measuring/spectrum_frames.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

namespace lookup {
namespace {

// Dividing by the segment length, not by one less, makes the window periodic: 0 at n = 0 and 1 at
// n = 2048.
const std::vector<double>& hann() {
    static const std::vector<double> window = [] {
        std::vector<double> w(SpectrumFrames::kSegment);
        for (int n = 0; n < SpectrumFrames::kSegment; ++n)
            w[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / SpectrumFrames::kSegment);
        return w;
    }();
    return window;
}

double window_energy() {
    static const double energy = [] {
        double sum = 0;
        for (double v : hann()) sum += v * v;
        return sum;
    }();
    return energy;
}

}  // namespace

// The index is the float's upper bits, so 1.0 goes to slot 65024. A set sign bit would point past
// the end; the powers added here are positive.
PowerHistogram::PowerHistogram() : ranges_(std::size_t{1} << (31 - kDropped)) {}

// Skips whole ranges until the rank falls inside one. With counts 3 and 5, rank 4 is in the second
// at share (4 - 3) / (5 - 1) = 0.25 between its ends.
double PowerHistogram::at_rank(std::uint64_t rank) const {
    std::uint64_t below = 0;
    std::size_t slot = 0;
    while (slot + 1 < ranges_.size() && below + ranges_[slot].count <= rank) below += ranges_[slot++].count;
    const Range& range = ranges_[slot];
    // A single power has no spread, and the division below would be by zero.
    if (range.count < 2) return range.smallest;
    const double share = static_cast<double>(rank - below) / static_cast<double>(range.count - 1);
    return range.smallest + (static_cast<double>(range.largest) - range.smallest) * std::min(share, 1.0);
}

SpectrumFrames::SpectrumFrames(double rate, ColumnSink column)
    : rate_(rate), column_sink_(std::move(column)), window_(hann()), window_energy_(window_energy()),
      column_(kBins), fft_(std::make_unique<common::RealFft>(kSegment)) {
    // The tail left over is shorter than a segment and a piece has at most 65536 samples, so the
    // buffer need not grow.
    pending_.reserve(kSegment + 65536);
}
SpectrumFrames::~SpectrumFrames() = default;

void SpectrumFrames::feed(std::span<const float> samples) {
    // In pieces, so that the pending samples never grow beyond one piece
    // and a segment.
    constexpr size_t kPiece = 65536;
    while (samples.size() > kPiece) {
        feed_piece(samples.first(kPiece));
        samples = samples.subspan(kPiece);
    }
    feed_piece(samples);
}

void SpectrumFrames::feed_piece(std::span<const float> samples) {
    total_ += samples.size();
    if (!finite_) return;
    // Infinities and NaNs have every exponent bit set; the test runs
    // without a branch per sample.
    std::uint32_t non_finite = 0;
    for (float s : samples) non_finite |= (std::bit_cast<std::uint32_t>(s) & 0x7F800000u) == 0x7F800000u;
    if (non_finite) {
        // Nothing sets this back; later calls only add to the sample count.
        finite_ = false;
        columns_ = 0;
        return;
    }
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    size_t start = 0;
    // A segment is two hops; each hop's sum serves two segments. Four
    // running sums let the additions overlap.
    auto hop_sum = [&](size_t from) {
        double a[4] = {0, 0, 0, 0};
        for (int n = 0; n < kHop; n += 4)
            for (int j = 0; j < 4; ++j) a[j] += pending_[from + n + j];
        return (a[0] + a[1]) + (a[2] + a[3]);
    };
    while (pending_.size() - start >= static_cast<size_t>(kSegment)) {
        // Summed here for the very first segment only; afterwards the second half's sum moves up.
        if (!first_half_sum_) first_half_sum_ = hop_sum(start);
        const double second_half_sum = hop_sum(start + kHop);
        const double mean = (*first_half_sum_ + second_half_sum) / kSegment;
        first_half_sum_ = second_half_sum;
        const double* __restrict w = window_.data();
        const float* __restrict x = pending_.data() + start;
        double* __restrict in = fft_->input();
        // Without removing the mean, a constant offset would leak through the window into the
        // lowest bins.
        for (int n = 0; n < kSegment; ++n) in[n] = (x[n] - mean) * w[n];
        transform_segment();
        // With 6144 samples pending, segments start at 0 and 2048, and the last 2048 samples stay
        // for the next call.
        start += kHop;
    }
    // Erasing once after the loop moves the tail a single time. `first_half_sum_` then belongs to
    // the hop at the front.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

void SpectrumFrames::transform_segment() {
    fft_->run();
    float* __restrict column = column_.data();
    // std::complex<double> is laid out as its real and imaginary parts.
    const double* __restrict out = reinterpret_cast<const double*>(fft_->output());
    // One-sided density: every bin but DC and Nyquist counts both halves.
    const double scale = 1.0 / (rate_ * window_energy_), twice = 2 * scale;
    // The added 1e-10 keeps the logarithm finite, so silence shows near -100 dB, and keeps the
    // power positive for the histogram.
    column[0] = static_cast<float>((out[0] * out[0] + out[1] * out[1]) * scale + 1e-10);
    for (int k = 1; k < kBins - 1; ++k) {
        const double re = out[2 * k], im = out[2 * k + 1];
        column[k] = static_cast<float>((re * re + im * im) * twice + 1e-10);
    }
    const int last = kBins - 1;
    column[last] = static_cast<float>((out[2 * last] * out[2 * last] + out[2 * last + 1] * out[2 * last + 1]) * scale + 1e-10);
    for (int k = 0; k < kBins; ++k) histogram_.add(column[k]);
    // The sink sees a view of `column_`, which the next segment overwrites; it must copy what it
    // wants to keep.
    if (column_sink_) column_sink_(columns_, column_);
    ++columns_;
}

}  // namespace lookup
