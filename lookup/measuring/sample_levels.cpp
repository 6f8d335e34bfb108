/*
 * Gathers the extremes and, on request, the sums of squares of interleaved doubles, and prints
 * peak and RMS in dB. With RMS each channel has its own record; without it all values go into the
 * first record and the others keep their starting limits, which never win a comparison.
 * `peak_level` can therefore merge the records the same way in both modes. State carries over from
 * block to block, so the levels can be read after any `add`.
 */
#include "lookup/measuring/sample_levels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace lookup {

namespace dec = redudedid::decoding;

namespace {

std::string printed(double value) {
    char text[128];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

double to_db(double linear) { return std::log10(linear) * 20; }

}  // namespace

void SampleLevels::add(const double* samples, std::size_t frames, int channels) {
    if (channels <= 0 || frames == 0) return;
    if (channels_.empty()) channels_.resize(static_cast<std::size_t>(channels));
    // A later block with another channel count stays within the records, while the stride follows
    // the block's own layout.
    const std::size_t n = std::min(channels_.size(), static_cast<std::size_t>(channels));
    const std::size_t stride = static_cast<std::size_t>(channels);
    if (!rms_) {
        // The smallest and largest of all values, whatever their channel:
        // independent running extremes the compiler can keep in registers.
        constexpr std::size_t kLanes = 8;
        // Each lane starts from the stored extremes, so earlier blocks still count.
        double lo[kLanes], hi[kLanes];
        for (std::size_t j = 0; j < kLanes; ++j) {
            lo[j] = channels_[0].min;
            hi[j] = channels_[0].max;
        }
        const std::size_t total = frames * stride;
        std::size_t i = 0;
        for (; i + kLanes <= total; i += kLanes)
            for (std::size_t j = 0; j < kLanes; ++j) {
                const double d = samples[i + j];
                // A NaN compares false both ways and leaves the extremes alone.
                lo[j] = d < lo[j] ? d : lo[j];
                hi[j] = d > hi[j] ? d : hi[j];
            }
        // Values that do not fill eight lanes go to lane 0: of 10 values, the last 2.
        for (; i < total; ++i) {
            const double d = samples[i];
            lo[0] = d < lo[0] ? d : lo[0];
            hi[0] = d > hi[0] ? d : hi[0];
        }
        for (std::size_t j = 0; j < kLanes; ++j) {
            if (lo[j] < channels_[0].min) channels_[0].min = lo[j];
            if (hi[j] > channels_[0].max) channels_[0].max = hi[j];
        }
        channels_[0].count += frames;
        return;
    }
    for (std::size_t c = 0; c < n; ++c) {
        Channel& ch = channels_[c];
        // The sum continues from the stored one instead of being added per block. Floating-point
        // addition depends on order, so the text stays the same however the stream is cut into
        // blocks.
        double lo = ch.min, hi = ch.max, squares = ch.sum_of_squares;
        const double* x = samples + c;
        for (std::size_t i = 0; i < frames; ++i, x += stride) {
            const double d = *x;
            // The same comparisons as the filter's, so NaNs are passed over alike.
            if (d < lo) lo = d;
            if (d > hi) hi = d;
            squares += d * d;
        }
        ch.min = lo;
        ch.max = hi;
        ch.sum_of_squares = squares;
        ch.count += frames;
    }
}

std::optional<std::string> SampleLevels::peak_level() const {
    if (channels_.empty()) return std::nullopt;
    double lo = 1.7976931348623157e308, hi = -1.7976931348623157e308;
    for (const Channel& ch : channels_) {
        lo = lo > ch.min ? ch.min : lo;
        hi = hi > ch.max ? hi : ch.max;
    }
    // The larger magnitude of the two ends: -0.5 and 0.25 give 0.5, printed as -6.020600.
    return printed(to_db(-lo > hi ? -lo : hi));
}

std::optional<std::string> SampleLevels::rms_level() const {
    // Records exist only once a block with frames has come, so the count below is not zero.
    if (!rms_ || channels_.empty()) return std::nullopt;
    double squares = 0;
    std::uint64_t count = 0;
    for (const Channel& ch : channels_) {
        squares += ch.sum_of_squares;
        count += ch.count;
    }
    // One channel at a constant 1.0 and one silent average to 0.5 in power, which prints as
    // -3.010300.
    return printed(to_db(std::sqrt(squares / static_cast<double>(count))));
}

void LevelSink::consume(const dec::SampleBlock& block) {
    if (block.format.type != dec::SampleType::f64)
        throw dec::DecodeError(dec::DecodeError::Kind::internal, "the levels need the samples as doubles");
    levels_.add(static_cast<const double*>(block.data), block.frames, block.format.channels);
}

}  // namespace lookup
