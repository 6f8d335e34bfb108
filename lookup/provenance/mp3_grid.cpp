#include "lookup/provenance/mp3_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <string>

namespace lookup {
namespace {

constexpr int kSubbands = 32;
constexpr int kLines = 18;             // MDCT lines a subband, a granule
constexpr int kTaps = 512;             // polyphase filter length
constexpr int kSlotsPerGranule = kLines;

// The polyphase bank's window per unit subband sample, as the decoder's
// synthesis applies it (scripts/mp3_synthesis_window.py derives it).
constexpr std::array<double, kTaps> kWindow{
#include "lookup/provenance/mp3_window.inc"
};

// The hybrid filter bank's analysis side, orthonormal (the rounding noise
// of the PCM keeps its variance in every coefficient).
class HybridAnalysis {
public:
    HybridAnalysis() {
        // Subband k's synthesis response is window[n] cos((2k+1)(n+16)pi/64);
        // its cosine changes sign every 64 taps, so the analysis folds the
        // windowed samples into 64 sums and applies a 32 x 64 matrix.
        for (int n = 0; n < kTaps; ++n) folded_window_[static_cast<std::size_t>(n)] = (n / 64) % 2 ? -kWindow[static_cast<std::size_t>(n)] : kWindow[static_cast<std::size_t>(n)];
        for (int k = 0; k < kSubbands; ++k) {
            double energy = 0;
            for (int n = 0; n < kTaps; ++n) {
                const double h = kWindow[static_cast<std::size_t>(n)] * std::cos((2 * k + 1) * (n + 16) * std::numbers::pi / 64);
                energy += h * h;
            }
            for (int i = 0; i < 64; ++i)
                matrix_[static_cast<std::size_t>(i * kSubbands + k)] = std::cos((2 * k + 1) * (i + 16) * std::numbers::pi / 64) / std::sqrt(energy);
        }
        // 18-line MDCT of 36 subband samples under the sine window.
        for (int m = 0; m < kLines; ++m)
            for (int i = 0; i < 2 * kLines; ++i)
                mdct_[static_cast<std::size_t>(i * kLines + m)] = std::sqrt(2.0 / kLines) * std::sin(std::numbers::pi * (i + 0.5) / (2 * kLines)) *
                                                               std::cos(std::numbers::pi / (4 * kLines) * (2 * i + 1 + kLines) * (2 * m + 1));
        // Alias reduction: the decoder's butterflies rotate by these angles;
        // the analysis turns them back.
        constexpr std::array<double, 8> c{-0.6, -0.535, -0.33, -0.185, -0.095, -0.041, -0.0142, -0.0037};
        for (std::size_t i = 0; i < 8; ++i) {
            cs_[i] = 1.0 / std::sqrt(1.0 + c[i] * c[i]);
            ca_[i] = c[i] / std::sqrt(1.0 + c[i] * c[i]);
        }
    }

    // Subband samples of slots t = 0 .. slots - 1, the slot t made from
    // x[32 t .. 32 t + 511]; out[t * 32 + k]. The sums run across the outputs,
    // each output adding its terms in the order of its dot product: the
    // compiler vectorises them and the values stay the same to the bit.
    void subbands(const double* x, int slots, std::vector<double>& out) const {
        out.resize(static_cast<std::size_t>(slots) * kSubbands);
        for (int t = 0; t < slots; ++t) {
            const double* s = x + static_cast<std::ptrdiff_t>(32) * t;
            std::array<double, 64> y{};
            for (int j = 0; j < kTaps; j += 64)
                for (int i = 0; i < 64; ++i) y[static_cast<std::size_t>(i)] += folded_window_[static_cast<std::size_t>(i + j)] * s[i + j];
            std::array<double, kSubbands> v{};
            for (int i = 0; i < 64; ++i) {
                const double* column = &matrix_[static_cast<std::size_t>(i * kSubbands)];
                const double yi = y[static_cast<std::size_t>(i)];
                for (int k = 0; k < kSubbands; ++k) v[static_cast<std::size_t>(k)] += column[k] * yi;
            }
            std::copy(v.begin(), v.end(), out.begin() + static_cast<std::ptrdiff_t>(t) * kSubbands);
        }
    }

    // The coefficients of the granule whose MDCT spans slots first ..
    // first + 35 of `sub`, line 18 k + m for subband k < `bands`.
    void granule(const std::vector<double>& sub, int first, int bands, std::array<double, kMp3Granule>& X) const {
        std::array<double, 2 * kLines> z{};
        for (int k = 0; k < bands; ++k) {
            // The decoder negates every other sample of the odd subbands.
            for (int i = 0; i < 2 * kLines; ++i)
                z[static_cast<std::size_t>(i)] = sub[static_cast<std::size_t>((first + i) * kSubbands + k)] * ((k & i & 1) ? -1.0 : 1.0);
            std::array<double, kLines> v{};
            for (int i = 0; i < 2 * kLines; ++i) {
                const double* column = &mdct_[static_cast<std::size_t>(i * kLines)];
                const double zi = z[static_cast<std::size_t>(i)];
                for (int m = 0; m < kLines; ++m) v[static_cast<std::size_t>(m)] += column[m] * zi;
            }
            std::copy(v.begin(), v.end(), X.begin() + static_cast<std::ptrdiff_t>(k) * kLines);
        }
        for (int k = 1; k < bands; ++k)
            for (std::size_t i = 0; i < 8; ++i) {
                double& a = X[static_cast<std::size_t>(k * kLines - 1) - i];
                double& b = X[static_cast<std::size_t>(k * kLines) + i];
                const double ua = a, ub = b;
                a = ua * cs_[i] + ub * ca_[i];
                b = ub * cs_[i] - ua * ca_[i];
            }
    }

private:
    std::array<double, kTaps> folded_window_{};
    std::array<double, kSubbands * 64> matrix_{};
    std::array<double, kLines * 2 * kLines> mdct_{};
    std::array<double, 8> cs_{}, ca_{};
};

const HybridAnalysis& analysis() {
    static const HybridAnalysis a;
    return a;
}

struct Lines {
    int lo, hi;  // lines counted: 1 to 16 kHz
    int bands;   // subbands that reach them (with the alias reduction's neighbour)
};
Lines lines_for(int rate) {
    const double hz = rate / 2.0 / kMp3Granule;
    const int hi = std::min(kMp3Granule, static_cast<int>(16000.0 / hz));
    return {static_cast<int>(std::ceil(1000.0 / hz)), hi, std::min(kSubbands, hi / kLines + 2)};
}

// The decoders synthesise in single precision, and the polyphase bank
// only nearly undoes itself: what is left of a zero sits about at the
// rounding noise of 20-bit samples, above a 24-bit container's own.
constexpr int kResidueBits = 20;

// Granules quieter than -50 dBFS say nothing (every phase gives zeros).
constexpr double kQuietMeanSquare = 1e-5;

// One channel's subband samples from a sample offset 0 .. 31, and the
// near-zero share at a granule phase (in slots, 0 .. 17) over up to
// `granules` granules: the mean over the better half of them (a transient
// makes the coder switch to short blocks, whose zeros the long transform
// does not find).
class Channel {
public:
    Channel(std::span<const double> x, int rate, int bits)
        : x_(x), lines_(lines_for(rate)), tau_(grid_zero_threshold(std::min(bits, kResidueBits))) {}

    // The subband samples from this sample offset on, as many slots as
    // `granules` granules at every slot phase need.
    void shift_to(int sample_offset, int granules) {
        offset_ = sample_offset;
        const auto available = static_cast<long long>(x_.size()) - sample_offset - kTaps;
        slots_ = available < 0 ? 0 : std::min(static_cast<int>(available / 32 + 1), (granules + 2) * kSlotsPerGranule);
        if (slots_ > 0) analysis().subbands(x_.data() + sample_offset, slots_, sub_);
    }

    double share(int slot_phase, int granules) {
        std::vector<double> shares;
        std::array<double, kMp3Granule> X{};
        for (int g = 0; g < granules; ++g) {
            const int first = slot_phase + g * kSlotsPerGranule;
            if (first + 2 * kSlotsPerGranule > slots_) break;
            const std::size_t from = static_cast<std::size_t>(offset_) + static_cast<std::size_t>(first) * 32 + kTaps / 2;
            double ms = 0;
            for (std::size_t n = from; n < from + kMp3Granule && n < x_.size(); ++n) ms += x_[n] * x_[n];
            if (ms / kMp3Granule < kQuietMeanSquare) continue;
            analysis().granule(sub_, first, lines_.bands, X);
            long zeros = 0;
            for (int k = lines_.lo; k < lines_.hi; ++k) zeros += std::abs(X[static_cast<std::size_t>(k)]) < tau_;
            shares.push_back(static_cast<double>(zeros) / (lines_.hi - lines_.lo));
        }
        if (shares.empty()) return 0.0;
        std::sort(shares.begin(), shares.end(), std::greater<>());
        const std::size_t kept = (shares.size() + 1) / 2;
        double sum = 0;
        for (std::size_t i = 0; i < kept; ++i) sum += shares[i];
        return sum / static_cast<double>(kept);
    }

private:
    std::span<const double> x_;
    Lines lines_;
    double tau_;
    int offset_ = -1;
    int slots_ = 0;
    std::vector<double> sub_;
};

// Granules a stretch is judged on once the phase is known.
constexpr int kRefineGranules = 6;

int mod_granule(long long v) { return static_cast<int>(((v % kMp3Granule) + kMp3Granule) % kMp3Granule); }

// Granules a stretch holds at any phase.
int granules_in(std::size_t samples) {
    const auto slots = (static_cast<long long>(samples) - kMp3Granule - kTaps) / 32 + 1;
    return std::max(0, static_cast<int>((slots - 2 * kSlotsPerGranule) / kSlotsPerGranule) + 1);
}

}  // namespace

std::vector<double> mp3_zero_shares(std::span<const double> x, int rate, int bits, int granules) {
    std::vector<double> z(kMp3Granule, 0.0);
    Channel c(x, rate, bits);
    for (int r = 0; r < 32; ++r) {
        c.shift_to(r, granules);
        for (int q = 0; q < kSlotsPerGranule; ++q) z[static_cast<std::size_t>(q * 32 + r)] = c.share(q, granules);
    }
    return z;
}

std::optional<FrameGrid> find_mp3_grid(std::span<const GridStretch> stretches, int rate, int bits) {
    if (rate != 32000 && rate != 44100 && rate != 48000) return std::nullopt;
    std::vector<const GridStretch*> usable;
    for (const GridStretch& s : stretches)
        if (grid_judgeable(s)) usable.push_back(&s);
    if (usable.empty()) return std::nullopt;

    // Every phase of a stretch in the mid channel (left when mono), over two
    // granules: the phase worth a closer look, when one stands apart. The
    // second stretch is searched only when the first shows none.
    std::vector<int> phases;  // in the stream
    for (std::size_t searched = 0; searched < std::min<std::size_t>(2, usable.size()) && phases.empty(); ++searched) {
        const auto chans = grid_domains(*usable[searched]);
        const std::vector<double> z = mp3_zero_shares(chans[chans.size() > 1 ? 2 : 0], rate, bits, 2);
        std::vector<int> order(kMp3Granule);
        for (int o = 0; o < kMp3Granule; ++o) order[static_cast<std::size_t>(o)] = o;
        std::partial_sort(order.begin(), order.begin() + kGridRunnersUp + 1, order.end(),
                          [&](int a, int b) { return z[static_cast<std::size_t>(a)] > z[static_cast<std::size_t>(b)]; });
        if (!one_phase_apart(z[static_cast<std::size_t>(order[0])], z[static_cast<std::size_t>(order[kGridRunnersUp])])) continue;
        phases.push_back(mod_granule(static_cast<long long>(usable[searched]->start) + order[0]));
    }
    if (phases.empty()) return std::nullopt;

    // That phase on every stretch and in every channel, against the other
    // granule phases of the same polyphase alignment (one analysis a
    // channel; a lossless master shows no phase apart either way).
    std::optional<FrameGrid> best;
    for (const int phase : phases) {
        FrameGrid g;
        g.codec = "MP3";
        g.window = "mp3";
        g.block = kMp3Granule;
        g.offset = phase;
        g.stretches = static_cast<int>(usable.size());
        for (std::size_t s = 0; s < usable.size(); ++s) {
            const auto chans = grid_domains(*usable[s]);
            const int granules = std::min(kRefineGranules, granules_in(usable[s]->left.size()));
            const int local = mod_granule(static_cast<long long>(phase) - static_cast<long long>(usable[s]->start));
            std::vector<Channel> analysed;
            for (const auto& d : chans) {
                analysed.emplace_back(d, rate, bits);
                analysed.back().shift_to(local % 32, granules);
            }
            // Each channel against its own other phases (a channel that is
            // nearly silent, such as the side of a mono mix, shows zeros at
            // every phase); the channel that stands out most counts.
            double share = 0, usual = 0, spread = 1, best_rise = -1;
            for (Channel& c : analysed) {
                std::vector<double> baseline;
                for (int k = 1; k < kSlotsPerGranule; k += 3) baseline.push_back(c.share((local / 32 + k) % kSlotsPerGranule, granules));
                const double u = grid_median(baseline);
                std::vector<double> dev;
                for (double v : baseline) dev.push_back(std::abs(v - u));
                const double sp = std::max(grid_median(dev), 0.002);
                const double here = c.share(local / 32, granules);
                if ((here - u) / sp > best_rise) {
                    best_rise = (here - u) / sp;
                    share = here, usual = u, spread = sp;
                }
            }
            if (const double contrast = (share - usual) / spread; s == 0 || contrast > g.contrast) {
                g.zero_share = share;
                g.usual_share = usual;
                g.contrast = contrast;
            }
            g.stretches_agreeing += share - usual >= std::max(0.02, 8.0 * spread);
        }
        if (!best || g.contrast > best->contrast) best = g;
    }
    if (!best || best->contrast < kFrameGridContrast || best->stretches_agreeing * 2 < best->stretches) return std::nullopt;
    return best;
}

}  // namespace lookup
