// Gathering side of the provenance analysis: bit masks of the samples and a
// Welch average of the power spectrum, both as running sums.
#include "lookup/provenance/provenance.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <numeric>

#include "common/fft.h"

namespace lookup {
namespace {

// Segments of about 12 Hz resolution: 4096 points at 44.1 kHz, 8192 at
// 96 kHz, 16384 at 192 kHz.
std::size_t fft_size_for(int rate) {
    return std::bit_ceil(static_cast<std::size_t>(std::max(rate, 12000) / 12));
}

// A segment whose mean square is below -95 dBFS (digital silence, a fade
// into dither) says nothing about the content and is left out.
constexpr double kSilentMeanSquare = 3.16e-10;
constexpr double kTinyPower = 1e-30;
constexpr float kInt32Scale = 1.0f / 2147483648.0f;

}  // namespace

int effective_bits(std::uint32_t all_or, std::uint32_t grid_gcd, int width) {
    if (all_or == 0) return 0;
    int bits = width - std::countr_zero(all_or);
    // A grid step of g that is not a power of two (those the zero low bits
    // tell) leaves log2(g) bits unused.
    if (grid_gcd > 1 && !std::has_single_bit(grid_gcd)) bits = std::min(bits, width - static_cast<int>(std::bit_width(grid_gcd) - 1));
    return std::max(bits, 1);
}

struct ProvenanceMeter::Fft {
    explicit Fft(std::size_t n) : transform(n), window(n) {
        // Periodic Hann window.
        for (std::size_t i = 0; i < n; ++i)
            window[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(n));
        for (double w : window) energy += w * w;
    }
    common::RealFft transform;
    std::vector<double> window;
    double energy = 0;
};

ProvenanceMeter::ProvenanceMeter(const ProvenanceStream& stream, int analyse_every)
    : stream_(stream),
      fft_size_(fft_size_for(stream.sample_rate)),
      or_(static_cast<std::size_t>(std::max(stream.channels, 1)), 0),
      gcd_(or_.size(), 0),
      segment_(fft_size_ * or_.size()),
      power_sum_(fft_size_ / 2 + 1, 0.0),
      log_sum_(fft_size_ / 2 + 1, 0.0),
      log_pending_(fft_size_ / 2 + 1, 1.0),
      fft_(std::make_unique<Fft>(fft_size_)) {
    // After the first few seconds, about one and a half analysed segments per
    // second of audio: a few hundred for a song, plenty for a long-term
    // average, at an eighth of the cost.
    const double per_second = static_cast<double>(std::max(stream.sample_rate, 1)) / static_cast<double>(fft_size_);
    analyse_every_ = analyse_every > 0 ? analyse_every : std::max(1, static_cast<int>(std::lround(per_second / 1.5)));
}

ProvenanceMeter::~ProvenanceMeter() = default;

void ProvenanceMeter::feed(std::span<const std::int32_t> interleaved) {
    const std::size_t channels = or_.size();
    const std::size_t frames = interleaved.size() / channels;
    if (frames == 0) return;
    integer_seen_ = true;
    keep_grid_samples(interleaved.data(), frames);
    // Every sample counts for the zero low bits (a cheap OR per channel).
    for (std::size_t c = 0; c < channels; ++c) {
        std::uint32_t acc = 0;
        for (std::size_t f = 0; f < frames; ++f) acc |= static_cast<std::uint32_t>(interleaved[f * channels + c]);
        or_[c] |= acc;
    }
    const std::int32_t* x = interleaved.data();
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t take = std::min(frames - done, fft_size_ - filled_);
        if (analysed_now()) {
            for (std::size_t c = 0; c < channels; ++c) {
                float* dst = segment_.data() + c * fft_size_ + filled_;
                std::uint32_t g = gcd_[c];
                // The grid of values, on the analysed samples: once the
                // divisor is the step the zero low bits give, there is no
                // coarser grid left to find.
                const std::uint32_t step = or_[c] & (0u - or_[c]);
                for (std::size_t f = 0; f < take; ++f) {
                    const std::int32_t v = x[(done + f) * channels + c];
                    dst[f] = static_cast<float>(v) * kInt32Scale;
                    if (g != step && v != 0) {
                        const std::uint32_t mag = v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
                        g = std::gcd(g, mag);
                    }
                }
                gcd_[c] = g;
            }
        }
        filled_ += take;
        done += take;
        frames_ += take;
        if (filled_ == fft_size_) analyse_segment();
    }
}

void ProvenanceMeter::keep_grid_samples(const std::int32_t* x, std::size_t frames) {
    const std::size_t channels = or_.size();
    if (channels > 2) return;
    const double rate = stream_.sample_rate;
    for (const double seconds : {1.0, 8.0, 25.0, 50.0, 90.0}) {
        const auto start = static_cast<std::size_t>(seconds * rate), end = start + kGridStretchFrames;
        if (frames_ >= end || frames_ + frames <= start) continue;
        auto it = std::find_if(grid_.begin(), grid_.end(), [&](const GridStretch& g) { return g.start == start; });
        if (it == grid_.end()) {
            grid_.push_back({start, {}, {}});
            it = grid_.end() - 1;
        }
        const std::size_t from = std::max(start, frames_) - frames_, to = std::min(end, frames_ + frames) - frames_;
        for (std::size_t f = from; f < to; ++f) {
            it->left.push_back(static_cast<double>(x[f * channels]) / 2147483648.0);
            if (channels == 2) it->right.push_back(static_cast<double>(x[f * channels + 1]) / 2147483648.0);
        }
    }
}

void ProvenanceMeter::feed(std::span<const float> interleaved) {
    const std::size_t channels = or_.size();
    const std::size_t frames = interleaved.size() / channels;
    push_frame_block(interleaved.data(), frames);
}

void ProvenanceMeter::push_frame_block(const float* x, std::size_t frames) {
    const std::size_t channels = or_.size();
    std::size_t done = 0;
    while (done < frames) {
        const std::size_t take = std::min(frames - done, fft_size_ - filled_);
        if (analysed_now()) {
            for (std::size_t c = 0; c < channels; ++c) {
                float* dst = segment_.data() + c * fft_size_ + filled_;
                for (std::size_t f = 0; f < take; ++f) {
                    const float v = x[(done + f) * channels + c];
                    dst[f] = std::isfinite(v) ? v : 0.0f;
                }
            }
        }
        filled_ += take;
        done += take;
        frames_ += take;
        if (filled_ == fft_size_) analyse_segment();
    }
}

// Ends the segment being gathered: when it is one of the analysed ones, adds
// its power spectrum (channels summed) and the logarithm of it to the sums.
void ProvenanceMeter::analyse_segment() {
    const bool analysed = analysed_now();
    filled_ = 0;
    ++segment_index_;
    if (!analysed) return;
    ++analysed_;
    const std::size_t n = fft_size_, bins = n / 2 + 1;
    std::vector<double> power(bins, 0.0);
    double mean_square = 0;
    for (std::size_t c = 0; c < or_.size(); ++c) {
        const float* s = segment_.data() + c * n;
        double* __restrict in = fft_->transform.input();
        const double* __restrict w = fft_->window.data();
        for (std::size_t i = 0; i < n; ++i) {
            in[i] = static_cast<double>(s[i]) * w[i];
            mean_square += static_cast<double>(s[i]) * s[i];
        }
        fft_->transform.run();
        const double* out = reinterpret_cast<const double*>(fft_->transform.output());
        // One-sided density: every bin but DC and Nyquist counts both halves.
        const double scale = 2.0 / (static_cast<double>(stream_.sample_rate) * fft_->energy);
        for (std::size_t k = 0; k < bins; ++k) power[k] += (out[2 * k] * out[2 * k] + out[2 * k + 1] * out[2 * k + 1]) * scale;
    }
    mean_square /= static_cast<double>(n * or_.size());
    if (mean_square < kSilentMeanSquare) return;
    ++sounding_;
    // Four powers of at least 1e-30 and at most about one multiply far inside
    // the range of a double.
    for (std::size_t k = 0; k < bins; ++k) {
        power_sum_[k] += power[k];
        log_pending_[k] *= power[k] + kTinyPower;
    }
    if (++pending_ < kLogBatch) return;
    for (std::size_t k = 0; k < bins; ++k) {
        log_sum_[k] += std::log(log_pending_[k]);
        log_pending_[k] = 1.0;
    }
    pending_ = 0;
}

int ProvenanceMeter::effective_bits() const {
    if (!integer_seen_) return 0;
    int best = 0;
    for (std::size_t c = 0; c < or_.size(); ++c) best = std::max(best, lookup::effective_bits(or_[c], gcd_[c], 32));
    return best;
}

AverageSpectrum ProvenanceMeter::spectrum() const {
    AverageSpectrum s;
    s.bin_hz = static_cast<double>(stream_.sample_rate) / static_cast<double>(fft_size_);
    s.segments = sounding_;
    if (sounding_ == 0) return s;
    const double count = static_cast<double>(sounding_);
    s.level_db.resize(power_sum_.size());
    s.log_mean_db.resize(power_sum_.size());
    for (std::size_t k = 0; k < power_sum_.size(); ++k) {
        s.level_db[k] = 10.0 * std::log10(power_sum_[k] / count + kTinyPower);
        const double log_sum = log_sum_[k] + (pending_ > 0 ? std::log(log_pending_[k]) : 0.0);
        s.log_mean_db[k] = 10.0 / std::numbers::ln10 * (log_sum / count);
    }
    return s;
}

}  // namespace lookup
