/*
 * Measures loudness from interleaved double samples without keeping the samples. add() runs the
 * K-weighting filter over pairs of channels and stores one weighted sum of squares per 100 ms step
 * in steps_. The integrated loudness, the range and the block list are then computed from those
 * sums through block_energy(), each with its own window and gates. A last step that is not full is
 * never stored, so it does not count.
 */
#include "lookup/measuring/gated_loudness.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace lookup {

namespace {

// Two channels' values side by side: what the filter runs on.
typedef double Lanes __attribute__((vector_size(16)));

// BS.1770: L = 10 log10(E) - 0.691.
double lufs_of(double energy) { return 10.0 * std::log10(energy) - 0.691; }
// The inverse of lufs_of, so that a gate given in LUFS can be compared with energies directly,
// without a logarithm per block.
double energy_of(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }

constexpr std::size_t kBlockSteps = 4;        // 400 ms
constexpr std::size_t kShortTermSteps = 30;   // 3 s
constexpr std::size_t kShortTermHop = 10;     // 1 s
// Gates are factors on energy: 10 LU down is a tenth, 20 LU down a hundredth.
constexpr double kRelativeGate = 0.1;         // -10 LU
constexpr double kRangeGate = 0.01;           // -20 LU

// The weight of a channel as libebur128 maps channels by default: left,
// right and centre count once, the surround pair 1.41 times, the rest
// (the LFE of 5.1, anything past six) not at all.
double channel_weight(int index, int channels) {
    // Layouts of four and five channels need their own cases, because the switch gives index 3 no
    // weight while here it is a surround channel.
    if (channels == 4) return index < 2 ? 1.0 : 1.41;
    if (channels == 5) return index < 3 ? 1.0 : 1.41;
    switch (index) {
        case 0:
        case 1:
        case 2: return 1.0;
        case 4:
        case 5: return 1.41;
        default: return 0.0;
    }
}

// A value too small to matter, which would slow the filter down as a
// denormal, becomes zero.
Lanes flushed(Lanes v) {
    // In silence the recursive filter's state decays towards zero and would otherwise linger in
    // the denormal range.
    for (int i = 0; i < 2; ++i)
        if (std::abs(v[i]) < DBL_MIN) v[i] = 0.0;
    return v;
}

}  // namespace

// The filter state lives on across steps and calls to add(); only the energy starts again at each
// step.
struct GatedLoudness::Pair {
    std::size_t first = 0;  // the channel in lane 0
    bool two = false;       // lane 1 holds the next channel
    Lanes v1{}, v2{}, v3{}, v4{};  // the filter's state (direct form II)
    Lanes energy{};               // squares of the current step
};

namespace {

// K-weights `frames` frames of one pair of channels (or one channel, lane 1
// then fed zeros) and adds their squares to the pair's energy.
template <bool kTwo, typename Pair>
void weigh(Pair& p, const double* x, std::size_t frames, std::size_t stride, const double* b, const double* a) {
    // a[0] is left out because it is 1 by construction.
    const Lanes a1{a[1], a[1]}, a2{a[2], a[2]}, a3{a[3], a[3]}, a4{a[4], a[4]};
    const Lanes b0{b[0], b[0]}, b1{b[1], b[1]}, b2{b[2], b[2]}, b3{b[3], b[3]}, b4{b[4], b[4]};
    Lanes v1 = p.v1, v2 = p.v2, v3 = p.v3, v4 = p.v4, energy = p.energy;
    for (std::size_t f = 0; f < frames; ++f, x += stride) {
        // x[1] is read only for a real pair; for a lone last channel it would belong to the next
        // frame or lie past the buffer.
        const Lanes in{x[0], kTwo ? x[1] : 0.0};
        // The feedback half comes first, and the output is then taken from v0 and the older
        // states.
        const Lanes v0 = in - a1 * v1 - a2 * v2 - a3 * v3 - a4 * v4;
        const Lanes y = b0 * v0 + b1 * v1 + b2 * v2 + b3 * v3 + b4 * v4;
        energy += y * y;
        // Shifted from the oldest on, so no value is overwritten before it has moved.
        v4 = v3;
        v3 = v2;
        v2 = v1;
        v1 = v0;
    }
    p.v1 = v1;
    p.v2 = v2;
    p.v3 = v3;
    p.v4 = v4;
    p.energy = energy;
}

}  // namespace

GatedLoudness::GatedLoudness(int sample_rate, int channels) : channels_(channels) {
    if (sample_rate <= 0 || channels <= 0)
        throw std::invalid_argument("the loudness needs a rate and channels (" + std::to_string(sample_rate) + " Hz, " +
                                    std::to_string(channels) + " channels)");
    // Rounded to the nearest frame: 44100 Hz gives 4410, and 11025 Hz gives 1103 for 1102.5.
    step_frames_ = (static_cast<std::size_t>(sample_rate) + 5) / 10;
    left_ = step_frames_;

    // The K-weighting: a high shelf (the head) then a high pass (RLB),
    // from their analogue prototypes at this rate, as one fourth-order
    // section.
    const double rate = sample_rate;
    double f0 = 1681.974450955533, gain = 3.999843853973347, q = 0.7071752369554196;
    // The tangent compensates for the frequency warping of the bilinear transform, so the corner
    // stays at f0 whatever the rate.
    double k = std::tan(std::numbers::pi * f0 / rate);
    const double vh = std::pow(10.0, gain / 20.0), vb = std::pow(vh, 0.4996667741545416);
    const double a0 = 1.0 + k / q + k * k;
    const double pb[3] = {(vh + vb * k / q + k * k) / a0, 2.0 * (k * k - vh) / a0, (vh - vb * k / q + k * k) / a0};
    const double pa[3] = {1.0, 2.0 * (k * k - 1.0) / a0, (1.0 - k / q + k * k) / a0};
    f0 = 38.13547087602444;
    q = 0.5003270373238773;
    k = std::tan(std::numbers::pi * f0 / rate);
    // These coefficients sum to zero, so a constant offset in the signal adds nothing once the
    // filter has settled.
    const double rb[3] = {1.0, -2.0, 1.0};
    const double ra[3] = {1.0, 2.0 * (k * k - 1.0) / (1.0 + k / q + k * k), (1.0 - k / q + k * k) / (1.0 + k / q + k * k)};
    // Multiplying the two sections' polynomials gives the coefficients of a single filter equal to
    // running one after the other.
    b_[0] = pb[0] * rb[0];
    b_[1] = pb[0] * rb[1] + pb[1] * rb[0];
    b_[2] = pb[0] * rb[2] + pb[1] * rb[1] + pb[2] * rb[0];
    b_[3] = pb[1] * rb[2] + pb[2] * rb[1];
    b_[4] = pb[2] * rb[2];
    a_[0] = pa[0] * ra[0];
    a_[1] = pa[0] * ra[1] + pa[1] * ra[0];
    a_[2] = pa[0] * ra[2] + pa[1] * ra[1] + pa[2] * ra[0];
    a_[3] = pa[1] * ra[2] + pa[2] * ra[1];
    a_[4] = pa[2] * ra[2];

    for (int c = 0; c < channels; ++c) weights_.push_back(channel_weight(c, channels));
    for (int c = 0; c < channels; c += 2) {
        const bool two = c + 1 < channels;
        // A pair is skipped only when neither channel counts. In 5.1 the centre keeps its pair
        // with the LFE, whose energy is later multiplied by 0; in 7.1 the last pair is not
        // filtered at all.
        if (weights_[static_cast<std::size_t>(c)] == 0.0 && (!two || weights_[static_cast<std::size_t>(c) + 1] == 0.0)) continue;
        Pair p;
        p.first = static_cast<std::size_t>(c);
        p.two = two;
        pairs_.push_back(p);
    }
}

GatedLoudness::~GatedLoudness() = default;

void GatedLoudness::add(const double* x, std::size_t frames) {
    const auto stride = static_cast<std::size_t>(channels_);
    while (frames > 0) {
        // Cuts the input at step boundaries, so results do not depend on block sizes. At 44100 Hz,
        // 10000 frames from a fresh start are taken as 4410, 4410 and 1180, leaving left_ at 3230
        // for the next call.
        const std::size_t take = std::min(frames, left_);
        for (Pair& p : pairs_) {
            if (p.two)
                weigh<true>(p, x + p.first, take, stride, b_, a_);
            else
                weigh<false>(p, x + p.first, take, stride, b_, a_);
        }
        x += take * stride;
        frames -= take;
        left_ -= take;
        if (left_ > 0) continue;
        left_ = step_frames_;
        double sum = 0;
        for (Pair& p : pairs_) {
            sum += p.energy[0] * weights_[p.first];
            if (p.two) sum += p.energy[1] * weights_[p.first + 1];
            p.energy = Lanes{};
            // Done once per step, which keeps the check out of the per-sample loop. The state is
            // not reset, as the filter must run on unbroken.
            p.v1 = flushed(p.v1);
            p.v2 = flushed(p.v2);
            p.v3 = flushed(p.v3);
            p.v4 = flushed(p.v4);
        }
        // A sum, not a mean: block_energy() does the division.
        steps_.push_back(sum);
    }
}

// Mean energy per frame over a window of steps. The window must lie inside steps_; the callers'
// loop conditions see to that.
double GatedLoudness::block_energy(std::size_t first, std::size_t steps) const {
    double sum = 0;
    for (std::size_t i = first; i < first + steps; ++i) sum += steps_[i];
    return sum / static_cast<double>(steps * step_frames_);
}

std::optional<double> GatedLoudness::integrated() const {
    static const double absolute = energy_of(LoudnessBlocks::kLowestLufs);
    std::vector<double> kept;
    // Windows advance by one step and so overlap: 10 steps give 7 blocks. Adding on the left
    // avoids an unsigned wrap when there are fewer than 4 steps.
    for (std::size_t k = 0; k + kBlockSteps <= steps_.size(); ++k)
        if (const double e = block_energy(k, kBlockSteps); e >= absolute) kept.push_back(e);
    if (kept.empty()) return std::nullopt;
    double sum = 0;
    for (double e : kept) sum += e;
    // The second gate hangs on the mean of the blocks that passed the first. Energies 1, 1 and
    // 0.01 have a mean of 0.67 and a gate of 0.067, so the quiet block drops out and the result is
    // -0.691 LUFS.
    const double relative = sum / static_cast<double>(kept.size()) * kRelativeGate;
    sum = 0;
    std::size_t count = 0;
    for (double e : kept)
        if (e >= relative) {
            sum += e;
            ++count;
        }
    if (count == 0) return std::nullopt;
    return lufs_of(sum / static_cast<double>(count));
}

double GatedLoudness::range() const {
    static const double absolute = energy_of(LoudnessBlocks::kLowestLufs);
    std::vector<double> kept;
    // Windows of 3 s start once a second: 50 steps give three, at 0, 10 and 20.
    for (std::size_t k = 0; k + kShortTermSteps <= steps_.size(); k += kShortTermHop)
        if (const double e = block_energy(k, kShortTermSteps); e >= absolute) kept.push_back(e);
    if (kept.empty()) return 0.0;
    std::sort(kept.begin(), kept.end());
    double sum = 0;
    for (double e : kept) sum += e;
    const double gate = sum / static_cast<double>(kept.size()) * kRangeGate;
    // Needs the sorted order, as do the percentiles below, which index straight into what is left.
    const auto first = std::lower_bound(kept.begin(), kept.end(), gate);
    const auto n = static_cast<std::size_t>(kept.end() - first);
    if (n == 0) return 0.0;
    // The percentiles' places as libebur128 rounds them.
    const double high = first[static_cast<std::ptrdiff_t>(static_cast<double>(n - 1) * 0.95 + 0.5)];
    // With 21 values, low is at index 2 (2.5 truncated) and high at index 19 (19.5 truncated).
    const double low = first[static_cast<std::ptrdiff_t>(static_cast<double>(n - 1) * 0.1 + 0.5)];
    return lufs_of(high) - lufs_of(low);
}

LoudnessBlocks GatedLoudness::blocks() const {
    LoudnessBlocks out;
    for (std::size_t k = 0; k + kBlockSteps <= steps_.size(); ++k) {
        const double e = block_energy(k, kBlockSteps);
        // Zero energy has no finite logarithm, so digital silence is left out; neither gate is
        // applied here.
        if (e > 0) out.add_block(lufs_of(e));
    }
    return out;
}

}  // namespace lookup
