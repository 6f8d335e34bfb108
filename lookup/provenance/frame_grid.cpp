#include "lookup/provenance/frame_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <numbers>

#include "common/kaiser.h"
#include "lookup/provenance/frame_mdct.h"

namespace lookup {
namespace {

constexpr int kN = kGridBlock;

// The long windows of the codecs, 2N points: AAC's sine and Kaiser-Bessel-
// derived (alpha 4) windows, Vorbis's power-sine window.
std::vector<double> make_window(const std::string& shape) {
    std::vector<double> w(2 * kN);
    if (shape == "kbd") {
        std::vector<double> kernel(kN + 1);
        double total = 0;
        for (int n = 0; n <= kN; ++n) {
            const double r = 2.0 * n / kN - 1.0;
            total += kernel[static_cast<std::size_t>(n)] = common::bessel_i0(std::numbers::pi * 4.0 * std::sqrt(std::max(0.0, 1.0 - r * r)));
        }
        double sum = 0;
        for (int n = 0; n < kN; ++n) {
            sum += kernel[static_cast<std::size_t>(n)];
            w[static_cast<std::size_t>(n)] = w[static_cast<std::size_t>(2 * kN - 1 - n)] = std::sqrt(sum / total);
        }
        return w;
    }
    for (int n = 0; n < 2 * kN; ++n) {
        const double s = std::sin(std::numbers::pi * (n + 0.5) / (2.0 * kN));
        w[static_cast<std::size_t>(n)] = shape == "vorbis" ? std::sin(std::numbers::pi / 2 * s * s) : s;
    }
    return w;
}

const std::vector<double>& window_for(const std::string& shape) {
    static const std::map<std::string, std::vector<double>> windows{
        {"kbd", make_window("kbd")}, {"sine", make_window("sine")}, {"vorbis", make_window("vorbis")}};
    return windows.at(shape);
}

using Mdct = FrameMdct<kN>;

struct Band {
    int lo, hi;  // coefficients counted: 1 to 16 kHz
};
Band band_for(int rate) {
    const double hz = rate / 2.0 / kN;
    return {static_cast<int>(std::ceil(1000.0 / hz)), std::min(kN, static_cast<int>(16000.0 / hz))};
}

// Blocks quieter than -50 dBFS say nothing (every phase gives zeros there).
constexpr double kQuietMeanSquare = 1e-5;

// A channel with the running sum of its squares: the loudness of any block
// in two reads.
struct Signal {
    explicit Signal(std::span<const double> s) : samples(s.data()), squares(s.size() + 1, 0.0) {
        for (std::size_t i = 0; i < s.size(); ++i) squares[i + 1] = squares[i] + s[i] * s[i];
    }
    double mean_square(std::size_t from, std::size_t n) const { return (squares[from + n] - squares[from]) / static_cast<double>(n); }
    const double* samples;
    std::vector<double> squares;
};

// Near-zero share of `blocks` frames from `offset` in x: the mean over the
// better half of them. A transient makes the codec switch to short blocks
// for a frame, whose zeros no long transform finds again; the other frames
// still show theirs.
double share_at(Mdct& mdct, const Signal& x, int offset, const std::vector<double>& w, Band band, double tau,
                int blocks = kGridBlocks) {
    std::array<double, kGridBlocks> shares{};
    int n_shares = 0;
    for (int b = 0; b < std::min(blocks, kGridBlocks); ++b) {
        const std::size_t from = static_cast<std::size_t>(offset + b * kN);
        if (x.mean_square(from, 2 * kN) < kQuietMeanSquare) continue;
        const double* block = x.samples + from;
        const double* X = mdct.run(block, w.data());
        long zeros = 0;
        for (int k = band.lo; k < band.hi; ++k) zeros += std::abs(X[k]) < tau;
        shares[static_cast<std::size_t>(n_shares++)] = static_cast<double>(zeros) / (band.hi - band.lo);
    }
    if (n_shares == 0) return 0.0;
    // Largest first (a handful of values: a plain insertion).
    for (int i = 1; i < n_shares; ++i)
        for (int j = i; j > 0 && shares[static_cast<std::size_t>(j)] > shares[static_cast<std::size_t>(j - 1)]; --j)
            std::swap(shares[static_cast<std::size_t>(j)], shares[static_cast<std::size_t>(j - 1)]);
    const int kept = (n_shares + 1) / 2;
    double sum = 0;
    for (int i = 0; i < kept; ++i) sum += shares[static_cast<std::size_t>(i)];
    return sum / kept;
}

int mod_n(long long v) { return static_cast<int>(((v % kN) + kN) % kN); }

}  // namespace

// A coefficient counts as zero below three times the standard deviation of
// the container's rounding noise (an orthonormal MDCT keeps it).
double grid_zero_threshold(int bits) { return 3.0 * std::ldexp(1.0, -(std::clamp(bits, 8, 32) - 1)) / std::sqrt(12.0); }

double grid_median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// The channels a stretch is judged in: left, right, mid and side (the
// codecs code a band either way).
std::vector<std::vector<double>> grid_domains(const GridStretch& s) {
    if (s.right.empty()) return {s.left};
    std::vector<double> mid(s.left.size()), side(s.left.size());
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        mid[i] = 0.5 * (s.left[i] + s.right[i]);
        side[i] = 0.5 * (s.left[i] - s.right[i]);
    }
    return {s.left, s.right, std::move(mid), std::move(side)};
}

bool grid_judgeable(const GridStretch& s) {
    if (s.left.size() < kGridStretchFrames || (!s.right.empty() && s.right.size() < kGridStretchFrames)) return false;
    double ms = 0;
    std::size_t clipped = 0;
    for (double v : s.left) {
        ms += v * v;
        clipped += std::abs(v) >= 0.999;
    }
    for (double v : s.right) clipped += std::abs(v) >= 0.999;
    // Quiet stretches and clipped decodes (clipping breaks the zeros).
    return ms / static_cast<double>(s.left.size()) >= 3e-5 && clipped * 1000 < s.left.size();
}

std::vector<double> zero_shares(std::span<const double> x, int rate, int bits, const std::string& window) {
    std::vector<double> z(kN, 0.0);
    if (x.size() < kGridStretchFrames) return z;
    Mdct mdct;
    const auto& w = window_for(window);
    const Signal signal(x);
    for (int o = 0; o < kN; ++o) z[static_cast<std::size_t>(o)] = share_at(mdct, signal, o, w, band_for(rate), grid_zero_threshold(bits));
    return z;
}

std::optional<FrameGrid> find_frame_grid(std::span<const GridStretch> stretches, int rate, int bits) {
    if (rate != 32000 && rate != 44100 && rate != 48000) return std::nullopt;  // resampled decodes keep no grid
    std::vector<const GridStretch*> usable;
    for (const GridStretch& s : stretches)
        if (grid_judgeable(s)) usable.push_back(&s);
    if (usable.empty()) return std::nullopt;

    // Every phase of a stretch, in the mid channel (left when mono), one
    // frame under each window: the few phases worth a closer look, and the
    // windows under which one phase stands apart. The second stretch is
    // searched only when the first shows none (a short block or quiet music
    // there). Only those windows are looked at closer: a lossless master
    // costs the search of one or two stretches and no more.
    const Band band = band_for(rate);
    const double tau = grid_zero_threshold(bits);
    std::vector<int> phases;  // in the stream
    std::vector<std::string> windows_apart;
    for (std::size_t searched = 0; searched < std::min<std::size_t>(2, usable.size()) && windows_apart.empty(); ++searched) {
        const auto chans = grid_domains(*usable[searched]);
        const Signal mid(chans[chans.size() > 1 ? 2 : 0]);
        Mdct mdct;
        phases.clear();
        for (const char* shape : {"kbd", "sine", "vorbis"}) {
            const auto& w = window_for(shape);
            std::vector<double> z(kN, 0.0);
            for (int o = 0; o < kN; ++o) z[static_cast<std::size_t>(o)] = share_at(mdct, mid, o, w, band, tau, 1);
            std::vector<int> order(kN);
            for (int o = 0; o < kN; ++o) order[static_cast<std::size_t>(o)] = o;
            std::partial_sort(order.begin(), order.begin() + kGridRunnersUp + 1, order.end(),
                              [&](int a, int b) { return z[static_cast<std::size_t>(a)] > z[static_cast<std::size_t>(b)]; });
            if (!one_phase_apart(z[static_cast<std::size_t>(order[0])], z[static_cast<std::size_t>(order[kGridRunnersUp])])) continue;
            windows_apart.push_back(shape);
            for (int i = 0; i < 2; ++i) {
                const int phase = mod_n(static_cast<long long>(usable[searched]->start) + order[static_cast<std::size_t>(i)]);
                if (std::find(phases.begin(), phases.end(), phase) == phases.end()) phases.push_back(phase);
            }
        }
    }

    // Each window at those phases on every stretch and in every channel,
    // against the same window's share at phases spread over the grid.
    std::optional<FrameGrid> best;
    Mdct mdct;
    std::vector<std::vector<std::vector<double>>> chans;
    std::vector<std::vector<Signal>> signals;
    if (!windows_apart.empty())
        for (const GridStretch* s : usable) {
            chans.push_back(grid_domains(*s));
            signals.emplace_back(chans.back().begin(), chans.back().end());
        }
    for (const std::string& shape : windows_apart) {
        const auto& w = window_for(shape);
        auto score = [&](std::size_t s, int local) {
            double m = 0;
            for (const Signal& d : signals[s]) m = std::max(m, share_at(mdct, d, local, w, band, tau));
            return m;
        };
        std::vector<double> usual(usable.size()), spread(usable.size());
        for (std::size_t s = 0; s < usable.size(); ++s) {
            std::vector<double> baseline;
            for (int k = 0; k < 8; ++k) baseline.push_back(score(s, (k * 397 + 131) % kN));
            usual[s] = grid_median(baseline);
            std::vector<double> dev;
            for (double v : baseline) dev.push_back(std::abs(v - usual[s]));
            spread[s] = std::max(grid_median(dev), 0.002);
        }
        for (int phase : phases) {
            FrameGrid g;
            g.codec = shape == "vorbis" ? "Vorbis" : "AAC";
            g.window = shape;
            g.block = kN;
            g.offset = phase;
            g.stretches = static_cast<int>(usable.size());
            for (std::size_t s = 0; s < usable.size(); ++s) {
                // Vorbis's short blocks (128 new samples) move its long
                // blocks' grid by multiples of 128 between stretches.
                double share = 0;
                const int moves = s > 0 && shape == "vorbis" ? kN / 128 : 1;
                for (int j = 0; j < moves; ++j)
                    share = std::max(share, score(s, mod_n(static_cast<long long>(phase) + 128LL * j - static_cast<long long>(usable[s]->start))));
                if (const double contrast = (share - usual[s]) / spread[s]; s == 0 || contrast > g.contrast) {
                    g.zero_share = share;
                    g.usual_share = usual[s];
                    g.contrast = contrast;
                }
                g.stretches_agreeing += share - usual[s] >= std::max(0.02, 8.0 * spread[s]);
            }
            if (!best || g.contrast > best->contrast) best = g;
        }
    }
    // Found when one stretch shows it clearly and half the stretches agree
    // (stretches of short blocks or quiet ones show no grid at all; a
    // lossless master shows none at one phase in two stretches).
    if (!best || best->contrast < kFrameGridContrast || best->stretches_agreeing * 2 < best->stretches) return std::nullopt;
    return best;
}

}  // namespace lookup
