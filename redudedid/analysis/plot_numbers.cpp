/*
 * Turns decoded samples into the numbers that figures are drawn from. Functions taking a
 * SampleView pass a generic lambda to visit, so their loops read the stored sample type while sums
 * are kept in double. Levels, crest factors and amplitude columns divide the track by `frames /
 * block + 1`, which adds a last block that may be partly or wholly empty, and each function
 * handles that block in its own way. The spectrogram uses overlapping windows instead. A rate too
 * low to form a block, column or segment gives an empty or absent result, not an exception.
 */
#include "redudedid/analysis/plot_numbers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

#include "common/fft.h"

namespace redudedid {

namespace {

// Serves two tests in dynamic_vivacity_numbers: on a block's linear RMS, and later on its crest
// factor in dB.
constexpr double kAudioMin = 5.960464477539063e-08;   // 2^-24
// Stands in for a level of exactly zero, so that a silent block reads about -96.33 dB instead of
// minus infinity.
constexpr double kAudioMin16 = 1.52587890625e-05;     // 2^-16

// Bin of `v` among `bins` equal bins over [lo, hi]; the top edge belongs to the last bin.
inline std::size_t bin_of(double v, double lo, double hi, std::size_t bins, const std::vector<double>* edges) {
    double f = (v - lo) / (hi - lo) * static_cast<double>(bins);
    std::size_t i = f <= 0.0 ? 0 : std::min(static_cast<std::size_t>(f), bins - 1);
    if (edges) {  // the edges are what the caller sees: keep the assignment consistent with them
        if (i > 0 && v < (*edges)[i]) --i;
        else if (i + 1 < bins && v >= (*edges)[i + 1]) ++i;
    }
    return i;
}

std::vector<double> linspace(double lo, double hi, std::size_t bins) {
    std::vector<double> edges(bins + 1);
    const double step = (hi - lo) / static_cast<double>(bins);
    for (std::size_t i = 0; i <= bins; ++i) edges[i] = lo + static_cast<double>(i) * step;
    // Rounding in lo + bins * step can miss hi slightly, so the last edge is set to it exactly.
    edges[bins] = hi;
    return edges;
}

// Per-channel RMS of frames [begin, end).
template <class S>
void block_rms(const S& s, std::size_t begin, std::size_t end, std::vector<double>& out) {
    out.assign(s.channels, 0.0);
    // An empty range keeps the zeros just assigned and avoids dividing by zero. rms_levels relies
    // on this when the track is an exact number of blocks long.
    if (end <= begin) return;
    for (std::size_t c = 0; c < s.channels; ++c) {
        double sum = 0.0;
        for (std::size_t f = begin; f < end; ++f) {
            const double v = s(f, c);
            sum += v * v;
        }
        out[c] = std::sqrt(sum / static_cast<double>(end - begin));
    }
}

template <class S>
double largest_abs(const S& s) {
    double m = 0.0;
    for (std::size_t f = 0; f < s.frames; ++f)
        for (std::size_t c = 0; c < s.channels; ++c) m = std::max(m, std::fabs(static_cast<double>(s(f, c))));
    return m;
}

}  // namespace

namespace {

// Density histogram of the n values value(0) ... value(n - 1), read twice
// (range, then counts) so that no copy of a long signal is needed.
template <class Value>
Histogram histogram_of(std::size_t n, Value value, int bins) {
    Histogram h;
    if (n == 0 || bins <= 0) return h;
    // The first pass finds the range. Since value(k) is called again when counting, it must return
    // the same number both times.
    double lo = value(0), hi = lo;
    for (std::size_t k = 1; k < n; ++k) {
        const double v = value(k);
        lo = std::min(lo, v);
        hi = std::max(hi, v);
    }
    // Equal values would give bins of zero width and a division by zero in the scale.
    if (lo == hi) {
        lo -= 0.5;
        hi += 0.5;
    }
    const auto nb = static_cast<std::size_t>(bins);
    h.edges = linspace(lo, hi, nb);
    std::vector<std::size_t> counts(nb, 0);
    const double scale = static_cast<double>(nb) / (hi - lo);
    const std::size_t last = nb - 1;
    for (std::size_t k = 0; k < n; ++k) {
        const double v = value(k);
        const double f = (v - lo) * scale;
        // With values 0, 0, 1, 2 and two bins, the edges are 0, 1, 2; 1 falls in bin 1, and 2 is
        // pulled back from 2 to bin 1. Stepping down below cannot pass bin 0, because edges[0]
        // equals the smallest value.
        std::size_t i = f <= 0.0 ? 0 : std::min(static_cast<std::size_t>(f), last);
        // Keep the assignment consistent with the edges the caller sees.
        if (v < h.edges[i]) --i;
        else if (i < last && v >= h.edges[i + 1]) ++i;
        ++counts[i];
    }
    h.heights.resize(nb);
    const double total = static_cast<double>(n);
    // In that example both counts are 2 and the width is 1, so each height is 2 / (4 * 1) = 0.5
    // and the area is 1.
    for (std::size_t i = 0; i < nb; ++i)
        h.heights[i] = static_cast<double>(counts[i]) / (total * (h.edges[i + 1] - h.edges[i]));
    return h;
}

}  // namespace

Histogram density_histogram(std::span<const double> values, int bins) {
    return histogram_of(values.size(), [&](std::size_t k) { return values[k]; }, bins);
}

Histogram mono_mix_histogram(const SampleView& samples, int bins) {
    return samples.visit([&](const auto& s) {
        const double n = static_cast<double>(s.channels);
        // Without channels the mix would be 0 / 0, so this returns before any frame is read.
        if (s.channels == 0) return Histogram{};
        return histogram_of(
            s.frames,
            [&](std::size_t f) {
                double sum = 0.0;
                for (std::size_t c = 0; c < s.channels; ++c) sum += static_cast<double>(s(f, c));
                return sum / n;
            },
            bins);
    });
}

std::optional<RmsLevels> rms_levels(const SampleView& samples, int rate, double block_duration) {
    const auto block = static_cast<std::size_t>(static_cast<double>(rate) * block_duration);
    if (block == 0 || samples.channels() == 0) return std::nullopt;
    const std::size_t frames = samples.frames();
    // At 44100 Hz a block is 8820 frames, so 44100 frames give 5 full blocks and an empty sixth.
    // That sixth block also counts in the mean and the deviation.
    const std::size_t n = frames / block + 1;
    if (n < 3) return std::nullopt;

    RmsLevels r;
    r.levels_db.resize(n);
    samples.visit([&](const auto& s) {
        std::vector<double> rms;
        for (std::size_t k = 0; k < n; ++k) {
            block_rms(s, k * block, std::min(frames, (k + 1) * block), rms);
            double level = 0.0;
            for (double v : rms) level += v;
            level /= static_cast<double>(s.channels);
            // Only an exact zero is replaced; a level that is quieter than 2^-16 but not zero
            // keeps its own value in dB.
            if (level == 0.0) level = kAudioMin16;
            r.levels_db[k] = 20.0 * std::log10(level);
        }
        r.peak = 20.0 * std::log10(largest_abs(s));
    });
    double sum = 0.0;
    for (double v : r.levels_db) sum += v;
    r.mean = sum / static_cast<double>(n);
    double var = 0.0;
    for (double v : r.levels_db) var += (v - r.mean) * (v - r.mean);
    r.std_dev = std::sqrt(var / static_cast<double>(n));
    // There are at least three levels here, so the iterator can be dereferenced.
    r.max_rms = *std::max_element(r.levels_db.begin(), r.levels_db.end());
    return r;
}

std::vector<double> mono_mix(const SampleView& samples) {
    std::vector<double> out(samples.frames(), 0.0);
    samples.visit([&](const auto& s) {
        if (s.channels == 0) return;
        const double n = static_cast<double>(s.channels);
        // Stereo gets the same result as the general loop, without an inner loop for each frame.
        if (s.channels == 2) {
            for (std::size_t f = 0; f < s.frames; ++f)
                out[f] = (static_cast<double>(s(f, 0)) + static_cast<double>(s(f, 1))) / n;
            return;
        }
        for (std::size_t f = 0; f < s.frames; ++f) {
            double sum = 0.0;
            for (std::size_t c = 0; c < s.channels; ++c) sum += s(f, c);
            out[f] = sum / n;
        }
    });
    return out;
}

Vivacity dynamic_vivacity_numbers(const SampleView& samples, int rate) {
    Vivacity v;
    v.channels = samples.channels();
    const auto block = static_cast<std::size_t>(rate);
    if (block == 0 || v.channels == 0) return v;
    const std::size_t frames = samples.frames();
    const std::size_t n = frames / block + 1;
    const std::size_t ch = v.channels;
    v.values.assign(n * ch, 0.0);
    v.times.resize(n);
    for (std::size_t k = 0; k < n; ++k) v.times[k] = static_cast<double>(k);

    samples.visit([&](const auto& s) {
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t begin = k * block, end = std::min(frames, (k + 1) * block);
            // An empty last block keeps the 0.0 from assign, the same value a silent block gets.
            if (end <= begin) continue;
            for (std::size_t c = 0; c < ch; ++c) {
                // The peak is signed: a block with samples -0.8 and 0.2 has peak 0.2, not 0.8. Its
                // crest factor can therefore be negative in dB.
                double sum = 0.0, peak = -std::numeric_limits<double>::infinity();
                for (std::size_t f = begin; f < end; ++f) {
                    const double x = s(f, c);
                    sum += x * x;
                    peak = std::max(peak, x);
                }
                const double r = std::sqrt(sum / static_cast<double>(end - begin));
                // A block without a positive sample has no defined crest factor: it counts as silent.
                v.values[k * ch + c] = (r < kAudioMin || peak <= 0.0) ? 0.0 : 20.0 * std::log10(peak / r);
            }
        }
    });
    // Silent blocks take part here, unlike in the mean. n and ch are both at least 1, so values is
    // not empty.
    v.max_value = *std::max_element(v.values.begin(), v.values.end());

    // NaN marks a channel without statistics, and is overwritten only if some block is kept.
    v.mean.assign(ch, std::numeric_limits<double>::quiet_NaN());
    v.std_dev.assign(ch, std::numeric_limits<double>::quiet_NaN());
    std::vector<std::size_t> kept;
    for (std::size_t k = 0; k < n; ++k) {
        bool keep = true;
        // A block counts only when every channel passes, so all channels are averaged over the
        // same blocks. With 12 dB on the left and 0 on the right, the block is dropped for both.
        // Negative crest factors fail the test as well.
        for (std::size_t c = 0; c < ch; ++c) keep = keep && v.values[k * ch + c] >= kAudioMin;
        if (keep) kept.push_back(k);
    }
    if (!kept.empty()) {
        const double m = static_cast<double>(kept.size());
        for (std::size_t c = 0; c < ch; ++c) {
            double sum = 0.0;
            for (std::size_t k : kept) sum += v.values[k * ch + c];
            const double mean = sum / m;
            double var = 0.0;
            for (std::size_t k : kept) var += (v.values[k * ch + c] - mean) * (v.values[k * ch + c] - mean);
            v.mean[c] = mean;
            v.std_dev[c] = std::sqrt(var / m);
        }
    }
    return v;
}

// The two branches meet at 200 s, where 0.0025 * 200 - 0.25 = 0.25. That is about 800 columns at
// 200 s, and a 600 s track at 1.25 s per column has about 480.
double f_utime(double seconds) { return seconds <= 200.0 ? 0.25 : 0.0025 * seconds - 0.25; }

AmplitudeDistribution amplitude_distribution(const SampleView& samples, int rate, double unit,
                                             std::size_t amplitude_bins) {
    AmplitudeDistribution d;
    const std::size_t frames = samples.frames();
    const double total = rate > 0 ? static_cast<double>(frames) / rate : 0.0;
    d.unit = unit > 0.0 ? unit : f_utime(total);
    d.amplitude_bins = std::max<std::size_t>(1, amplitude_bins);
    d.column_samples = static_cast<std::size_t>(static_cast<double>(rate) * d.unit);
    // Also covers a rate of 0 and a unit shorter than one sample; the result then has no columns
    // and no channels, and the division below is never reached.
    if (d.column_samples == 0) return d;
    const std::size_t C = d.column_samples;
    const std::size_t K = frames / C + 1;  // the signal is padded with zeros up to C·(K + 1) samples
    d.columns = K;
    const std::size_t A = d.amplitude_bins;

    samples.visit([&](const auto& s) {
        for (std::size_t c = 0; c < s.channels; ++c) {
            AmplitudeDistribution::Channel out;
            double lo = 0.0, hi = 0.0;  // the padding holds zeros
            for (std::size_t f = 0; f < frames; ++f) {
                const double x = s(f, c);
                lo = std::min(lo, x);
                hi = std::max(hi, x);
            }
            if (lo == hi) {
                lo -= 0.5;
                hi += 0.5;
            }
            out.amp_min = lo;
            out.amp_max = hi;
            std::vector<std::uint32_t> counts(K * A, 0);
            // lo and hi started at 0, so zero always lies within the range and this bin is valid.
            // A silent track spans -0.5 to 0.5, which puts zero in bin 250 of 500.
            const std::size_t zero_bin = bin_of(0.0, lo, hi, A, nullptr);
            const double scale = static_cast<double>(A) / (hi - lo);
            // With 10 frames and C = 4, K is 3. Column 2 gets 2 samples and 2 padding zeros, then
            // column 3 adds 4 more zeros to the same row, which ends with 8 entries.
            for (std::size_t col = 0; col <= K; ++col) {
                // Columns K - 1 and K share the last bin of the column axis.
                std::uint32_t* row = &counts[std::min(col, K - 1) * A];
                const std::size_t begin = col * C, end = (col + 1) * C;
                const std::size_t real_end = std::min(end, frames);
                for (std::size_t f = begin; f < real_end; ++f) {
                    const double pos = (static_cast<double>(s(f, c)) - lo) * scale;
                    const std::size_t b = pos <= 0.0 ? 0 : std::min(static_cast<std::size_t>(pos), A - 1);
                    ++row[b];
                }
                // Padding is added in one step instead of looping over zeros. Taking the larger of
                // begin and frames counts only the part of this column that lies past the end of
                // the track.
                if (end > std::max(begin, frames)) row[zero_bin] += static_cast<std::uint32_t>(end - std::max(begin, frames));
            }
            out.values.resize(K * A);
            for (std::size_t k = 0; k < K; ++k) {
                const std::uint32_t* row = &counts[k * A];
                // Each column is scaled by its own fullest bin, so counts of 2 and 6 become 0.33
                // and 1, and shades do not compare absolute counts between columns.
                const std::uint32_t top = *std::max_element(row, row + A);
                for (std::size_t a = 0; a < A; ++a)
                    out.values[k * A + a] = top ? static_cast<float>(row[a]) / static_cast<float>(top) : 0.0f;
            }
            d.channels.push_back(std::move(out));
        }
    });
    return d;
}

Spectrogram spectrogram_numbers(const SampleView& samples, int rate, std::size_t max_bins) {
    Spectrogram sp;
    // The hop is N - 128 in unsigned arithmetic, so a rate of 128 would give 0 and a lower one
    // would wrap around.
    if (rate <= 128 || samples.channels() == 0) return sp;
    const auto N = static_cast<std::size_t>(rate);
    const std::size_t hop = N - 128;
    const std::size_t frames = samples.frames();
    // Only whole segments are counted once the track is longer than one. At 44100 Hz the hop is
    // 43972, so 88200 frames give 2 segments and the last 128 frames are not read.
    sp.segments = frames <= N ? 1 : (frames - N) / hop + 1;  // a short track is padded to one segment
    const std::size_t full_bins = N / 2 + 1;
    // Both divisions round up. At 44100 Hz with max_bins 1000, 22051 bins are merged in groups of
    // 23, which leaves 959 rows of 23 Hz each.
    const std::size_t group = max_bins == 0 ? 1 : (full_bins + max_bins - 1) / max_bins;
    sp.bins = (full_bins + group - 1) / group;
    sp.bin_hz = static_cast<double>(group) * rate / static_cast<double>(N);
    sp.times.resize(sp.segments);
    for (std::size_t i = 0; i < sp.segments; ++i)
        sp.times[i] = (static_cast<double>(N) / 2.0 + static_cast<double>(i * hop)) / rate;

    std::vector<double> window(N);
    double wsum2 = 0.0;
    for (std::size_t i = 0; i < N; ++i) {
        // Dividing by N - 1 makes the window symmetric, with zero at both ends; N is at least 129
        // here.
        window[i] = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / static_cast<double>(N - 1));
        wsum2 += window[i] * window[i];
    }
    // Dividing by the rate and the window's summed squares gives power per hertz, independent of
    // the window's own gain.
    const double scale = 1.0 / (static_cast<double>(rate) * wsum2);

    // One transform serves all segments and channels, so its input is refilled completely before
    // each run and its output is read before the next.
    common::RealFft fft(N);

    std::vector<double> power(full_bins);
    samples.visit([&](const auto& s) {
        for (std::size_t c = 0; c < s.channels; ++c) {
            std::vector<float> db(sp.segments * sp.bins);
            for (std::size_t seg = 0; seg < sp.segments; ++seg) {
                const std::size_t begin = seg * hop;
                double* x = fft.input();
                for (std::size_t i = 0; i < N; ++i) {
                    const std::size_t f = begin + i;
                    x[i] = f < frames ? static_cast<double>(s(f, c)) * window[i] : 0.0;
                }
                fft.run();
                for (std::size_t k = 0; k < full_bins; ++k) {
                    const double re = fft.output()[k].real(), im = fft.output()[k].imag();
                    // A one-sided spectrum doubles each bin to include its negative-frequency
                    // mirror. Bin 0 has no mirror, nor does the last bin when N is even.
                    const bool edge = k == 0 || (N % 2 == 0 && k == full_bins - 1);
                    power[k] = (re * re + im * im) * scale * (edge ? 1.0 : 2.0);
                }
                for (std::size_t b = 0; b < sp.bins; ++b) {
                    const std::size_t k0 = b * group, k1 = std::min(full_bins, k0 + group);
                    double p = 0.0;
                    for (std::size_t k = k0; k < k1; ++k) p += power[k];
                    // The last group can be short, so the mean uses its real size: in the example
                    // above, row 958 holds 17 bins, not 23.
                    p /= static_cast<double>(k1 - k0);
                    // The floor keeps log10 away from zero, so silence reads -300 dB.
                    db[seg * sp.bins + b] = static_cast<float>(10.0 * std::log10(std::max(p, 1e-30)));
                }
            }
            sp.db.push_back(std::move(db));
        }
    });
    return sp;
}

std::string MyTimeFormatter::operator()(double x) const {
    const double s = utime_ * x;
    // Values are cut, not rounded, and minutes do not carry into hours: 75.5 s gives 01:15, or
    // 01:15.500 with milliseconds, and 3600 s gives 60:00.
    const auto m = static_cast<long long>(s / 60.0);
    const auto sec = static_cast<long long>(s - 60.0 * static_cast<double>(m));
    char buf[64];
    if (milli_sec_) {
        const auto ms = static_cast<long long>(1000.0 * (s - std::trunc(s)));
        std::snprintf(buf, sizeof buf, "%02lld:%02lld.%03lld", m, sec, ms);
    } else {
        std::snprintf(buf, sizeof buf, "%02lld:%02lld", m, sec);
    }
    return buf;
}

}  // namespace redudedid
