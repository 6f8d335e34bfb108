#include "lookup/measuring/true_peak.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "common/kaiser.h"

namespace lookup {
namespace {

constexpr int kHalf = TruePeakMeter::kTaps / 2;  // taps before and after the point

// Kaiser-windowed sinc at the offset `t` (samples) from the point; the
// window spans the kTaps samples around it. Beta 6: about 60 dB against the
// images, a pass band flat to within 0.05 dB up to 0.4 of the sample rate.
double windowed_sinc(double t) {
    constexpr double kBeta = 6.0;
    const double r = t / (kHalf + 0.5);
    if (std::abs(r) >= 1.0) return 0.0;
    const double sinc = t == 0 ? 1.0 : std::sin(std::numbers::pi * t) / (std::numbers::pi * t);
    return sinc * common::bessel_i0(kBeta * std::sqrt(1.0 - r * r)) / common::bessel_i0(kBeta);
}

// Largest magnitude of `count` values: independent running maxima the
// compiler keeps in vector registers.
inline float max_abs(const float* x, std::size_t count) {
    constexpr std::size_t kLanes = 16;
    float m[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= count; i += kLanes)
        for (std::size_t j = 0; j < kLanes; ++j) {
            const float a = std::abs(x[i + j]);
            m[j] = a > m[j] ? a : m[j];
        }
    float best = 0;
    for (; i < count; ++i) best = std::max(best, std::abs(x[i]));
    for (float v : m) best = std::max(best, v);
    return best;
}

// The largest magnitude of the `count` points of one phase, each point n
// being the sum over k of taps[k] * x[n + k]. Written for the vectoriser: the
// accumulators run along the samples. Built for AVX2 and FMA beside the
// baseline where the compiler can choose at run time.
#if defined(__GNUC__) && defined(__x86_64__) && !defined(__clang__)
__attribute__((target_clones("avx2,fma", "default")))
#endif
float phase_peak(const float* __restrict x, const float* __restrict taps, std::size_t count) {
    float acc[TruePeakMeter::kStretch];
    float best = 0;
    for (std::size_t start = 0; start < count; start += TruePeakMeter::kStretch) {
        const std::size_t n = std::min(TruePeakMeter::kStretch, count - start);
        for (std::size_t i = 0; i < n; ++i) acc[i] = 0;
        for (int k = 0; k < TruePeakMeter::kTaps; ++k) {
            const float c = taps[k];
            const float* xs = x + start + static_cast<std::size_t>(k);
            for (std::size_t i = 0; i < n; ++i) acc[i] += c * xs[i];
        }
        best = std::max(best, max_abs(acc, n));
    }
    return best;
}

}  // namespace

TruePeakMeter::TruePeakMeter(int sample_rate, int channels)
    : factor_(sample_rate < 96000 ? 4 : sample_rate < 192000 ? 2 : 1),
      channels_(std::max(channels, 1)),
      pending_(static_cast<std::size_t>(channels_)) {
    // Phase p interpolates the point p / factor after sample n from the
    // samples n - kHalf + 1 .. n + kHalf; each phase's taps sum to 1, so a
    // constant passes unchanged.
    for (int p = 1; p < factor_; ++p) {
        const double mu = static_cast<double>(p) / factor_;
        std::vector<double> h(kTaps);
        double sum = 0;
        for (int k = 0; k < kTaps; ++k) sum += h[static_cast<std::size_t>(k)] = windowed_sinc(k - (kHalf - 1) - mu);
        double abs_sum = 0;
        for (double& v : h) {
            v /= sum;
            abs_sum += std::abs(v);
            taps_.push_back(static_cast<float>(v));
        }
        // Rounding of the float sums can only add a hair; keep a margin.
        gain_bound_ = std::max(gain_bound_, static_cast<float>(abs_sum * 1.0001));
    }
}

void TruePeakMeter::add(const double* x, std::size_t frames) {
    const auto channels = static_cast<std::size_t>(channels_);
    for (std::size_t c = 0; c < channels; ++c) {
        std::vector<float>& buf = pending_[c];
        const std::size_t had = buf.size();
        buf.resize(had + frames);
        float* dst = buf.data() + had;
        for (std::size_t f = 0; f < frames; ++f) dst[f] = static_cast<float>(x[f * channels + c]);
        // Sample peak of the new samples.
        peak_ = std::max(peak_, max_abs(dst, frames));
        // Interpolate every point whose kHalf samples ahead are known.
        const std::size_t ready = buf.size() < kTaps ? 0 : buf.size() - static_cast<std::size_t>(kTaps - 1);
        if (ready >= kStretch) flush_channel(c, ready / kStretch * kStretch);
    }
}

void TruePeakMeter::flush_channel(std::size_t c, std::size_t count) {
    std::vector<float>& buf = pending_[c];
    if (factor_ > 1) {
        // Point n (between buf[n + kHalf - 1] and the next sample) needs
        // buf[n .. n + kTaps - 1].
        for (std::size_t start = 0; start < count; start += kStretch) {
            const std::size_t n = std::min(kStretch, count - start);
            if (max_abs(buf.data() + start, n + kTaps - 1) * gain_bound_ <= peak_) continue;
            for (int p = 0; p + 1 < factor_; ++p)
                peak_ = std::max(peak_, phase_peak(buf.data() + start, taps_.data() + static_cast<std::size_t>(p) * kTaps, n));
        }
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(count));
}

double TruePeakMeter::peak() const {
    // The points still pending whose samples around them all came. Points
    // within kHalf samples of either end are not interpolated: silence
    // assumed beyond the ends would make a step there, and its ringing is
    // no peak of the signal.
    float best = peak_;
    if (factor_ > 1)
        for (const auto& buf : pending_) {
            if (buf.size() < kTaps) continue;
            const std::size_t count = buf.size() - static_cast<std::size_t>(kTaps - 1);
            for (int p = 0; p + 1 < factor_; ++p)
                best = std::max(best, phase_peak(buf.data(), taps_.data() + static_cast<std::size_t>(p) * kTaps, count));
        }
    return best;
}

}  // namespace lookup
