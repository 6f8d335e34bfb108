// Integrated loudness, loudness range and the gating blocks of one stream
// (ITU-R BS.1770-4, EBU R128 and Tech 3342), computed as libebur128 computes
// them, from the same K-weighting filter (one fourth-order section in
// doubles, libebur128's own coefficients for the rate) and the same channel
// weights and gates, but in one pass that keeps no samples:
//
// - the K-weighted energy of every 100 ms step is summed as the samples go
//   by, each pair of channels filtered together (two lanes of one vector);
// - a 400 ms gating block is four consecutive steps (one every 100 ms from
//   the fourth on), a 3 s short-term block for the range thirty of them
//   (one a second from the thirtieth on);
// - the gates and the figures are computed from the steps at the end (ten
//   values a second, whatever the rate or the channel count).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "lookup/measuring/loudness_blocks.h"

namespace lookup {

class GatedLoudness {
public:
    // Throws std::invalid_argument for a rate or channel count of 0.
    GatedLoudness(int sample_rate, int channels);
    ~GatedLoudness();
    GatedLoudness(const GatedLoudness&) = delete;
    GatedLoudness& operator=(const GatedLoudness&) = delete;

    // `frames` x `channels` interleaved values, full scale at 1.0.
    void add(const double* interleaved, std::size_t frames);

    // LUFS over the blocks that pass the absolute (-70 LUFS) and relative
    // (-10 LU) gates; nullopt when none does (silence, under 400 ms).
    std::optional<double> integrated() const;
    // LU between the 10th and 95th percentiles of the short-term loudness
    // that passes its gates (-70 LUFS, -20 LU); 0 without any.
    double range() const;
    // The 400 ms blocks above the absolute gate, for album loudness.
    LoudnessBlocks blocks() const;

private:
    // Channel-weighted energy of the 400 ms block from step `first` on.
    double block_energy(std::size_t first, std::size_t steps) const;

    int channels_;
    std::size_t step_frames_;  // frames in 100 ms
    std::size_t left_;         // frames still missing in the current step
    double b_[5]{}, a_[5]{};   // the K-weighting filter
    std::vector<double> weights_;  // per channel (0: not counted)
    // Per pair of channels: the filter's state (two lanes each) and the
    // current step's energy.
    struct Pair;
    std::vector<Pair> pairs_;
    std::vector<double> steps_;  // channel-weighted energy sum of each whole step
};

}  // namespace lookup
