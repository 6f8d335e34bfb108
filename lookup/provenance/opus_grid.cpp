#include "lookup/provenance/opus_grid.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <utility>

#include "lookup/provenance/frame_mdct.h"

namespace lookup {
namespace {

constexpr int kN = kOpusFrame;
constexpr int kOverlap = 120;
// The decoder's de-emphasis is 1 / (1 - c z^-1); c as both decoders have it.
constexpr double kEmphasis = 0.8500061035;
// The band counted, in coefficients of 25 Hz: 20.4 to 23.5 kHz (clear of
// the last coded band's edge and of the top of the spectrum).
constexpr int kBandLo = 816, kBandHi = 940;
constexpr int kFramesFirstLook = 2, kFramesCloser = 4;
// Frames quieter than -50 dBFS say nothing (every phase is empty there).
constexpr double kQuietMeanSquare = 1e-5;

using Mdct = FrameMdct<kN>;

// CELT's low-overlap window as an MDCT window of 2N points: zero, a power-
// sine rise over the overlap, flat, the fall, zero.
const std::array<double, 2 * kN>& celt_window() {
    static const std::array<double, 2 * kN> w = [] {
        std::array<double, 2 * kN> v{};
        constexpr int zeros = (kN - kOverlap) / 2;
        for (int i = 0; i < kOverlap; ++i) {
            const double s = std::sin(std::numbers::pi / 2 * (i + 0.5) / kOverlap);
            const double rise = std::sin(std::numbers::pi / 2 * s * s);
            v[static_cast<std::size_t>(zeros + i)] = rise;
            v[static_cast<std::size_t>(zeros + kN + kOverlap - 1 - i)] = rise;
        }
        for (int i = zeros + kOverlap; i < zeros + kN; ++i) v[static_cast<std::size_t>(i)] = 1.0;
        return v;
    }();
    return w;
}

// One channel with the decoder's de-emphasis undone, and the running sum of
// the original's squares (the loudness of any frame in two reads).
struct Channel {
    explicit Channel(std::span<const double> x) : emphasised(x.size()), squares(x.size() + 1, 0.0) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            emphasised[i] = x[i] - (i > 0 ? kEmphasis * x[i - 1] : 0.0);
            squares[i + 1] = squares[i] + x[i] * x[i];
        }
    }
    double mean_square(std::size_t from, std::size_t n) const { return (squares[from + n] - squares[from]) / static_cast<double>(n); }
    std::vector<double> emphasised;
    std::vector<double> squares;
};

// The band's level (dB) at one phase: the mean over the quieter half of the
// frames. A transient makes the codec switch to short blocks for a frame,
// whose band no long transform finds empty again; the other frames still
// show theirs. Nothing when every frame is quiet.
std::optional<double> level_at(Mdct& mdct, const Channel& c, int offset, int frames) {
    std::array<double, kFramesCloser> levels{};
    int n = 0;
    for (int f = 0; f < std::min(frames, kFramesCloser); ++f) {
        const std::size_t from = static_cast<std::size_t>(offset + f * kN);
        if (from + 2 * kN > c.emphasised.size() || c.mean_square(from, 2 * kN) < kQuietMeanSquare) continue;
        const double* X = mdct.run(c.emphasised.data() + from, celt_window().data());
        double sum = 0;
        for (int k = kBandLo; k < kBandHi; ++k) sum += X[k] * X[k];
        levels[static_cast<std::size_t>(n++)] = sum / (kBandHi - kBandLo);
    }
    if (n == 0) return std::nullopt;
    // Smallest first (a handful of values: a plain insertion).
    for (int i = 1; i < n; ++i)
        for (int j = i; j > 0 && levels[static_cast<std::size_t>(j)] < levels[static_cast<std::size_t>(j - 1)]; --j)
            std::swap(levels[static_cast<std::size_t>(j)], levels[static_cast<std::size_t>(j - 1)]);
    const int kept = (n + 1) / 2;
    double sum = 0;
    for (int i = 0; i < kept; ++i) sum += levels[static_cast<std::size_t>(i)];
    // The floor keeps a band of digital silence finite.
    return 10.0 * std::log10(sum / kept + 1e-30);
}

int mod_frame(long long v) { return static_cast<int>(((v % kN) + kN) % kN); }

// The stream's phase whose band stands well under every other phase's in
// the mid channel of a stretch (left when mono), if one does.
std::optional<int> first_look(const GridStretch& s) {
    const auto chans = grid_domains(s);
    const Channel mid(chans[chans.size() > 1 ? 2 : 0]);
    Mdct mdct;
    std::vector<std::pair<double, int>> levels;
    for (int o = 0; o < kN; ++o)
        if (const auto l = level_at(mdct, mid, o, kFramesFirstLook)) levels.emplace_back(*l, o);
    if (levels.size() <= kGridRunnersUp) return std::nullopt;
    std::partial_sort(levels.begin(), levels.begin() + kGridRunnersUp + 1, levels.end());
    // Half the final drop: the closer look over more frames decides.
    if (levels[kGridRunnersUp].first - levels[0].first < kOpusGridDropDb / 2) return std::nullopt;
    return mod_frame(static_cast<long long>(s.start) + levels[0].second);
}

}  // namespace

std::vector<double> opus_band_levels(std::span<const double> samples, int frames) {
    std::vector<double> out(kN, 0.0);
    const Channel c(samples);
    Mdct mdct;
    for (int o = 0; o < kN; ++o) out[static_cast<std::size_t>(o)] = level_at(mdct, c, o, frames).value_or(0.0);
    return out;
}

std::optional<FrameGrid> find_opus_grid(std::span<const GridStretch> stretches, int rate) {
    if (rate != 48000) return std::nullopt;
    std::vector<const GridStretch*> usable;
    for (const GridStretch& s : stretches)
        if (grid_judgeable(s)) usable.push_back(&s);
    if (usable.empty()) return std::nullopt;

    // The second stretch is searched only when the first shows nothing (a
    // run of short blocks there): a lossless master costs one or two.
    std::optional<int> phase;
    for (std::size_t searched = 0; searched < std::min<std::size_t>(2, usable.size()) && !phase; ++searched)
        phase = first_look(*usable[searched]);
    if (!phase) return std::nullopt;

    // That phase on every stretch and in every channel, each channel against
    // its own level at phases spread over the frame (a channel that is
    // silent above 20 kHz at every phase, such as the side of a mono mix,
    // shows no drop); the channel that drops most counts.
    FrameGrid g;
    g.codec = "Opus";
    g.window = "celt";
    g.block = kN;
    g.offset = *phase;
    g.contrast_needed = kOpusGridDropDb;
    g.stretches = static_cast<int>(usable.size());
    Mdct mdct;
    bool first = true;
    for (const GridStretch* s : usable) {
        const int local = mod_frame(static_cast<long long>(*phase) - static_cast<long long>(s->start));
        double drop = -1e9, here_db = 0, usual_db = 0;
        for (const auto& d : grid_domains(*s)) {
            const Channel c(d);
            const auto here = level_at(mdct, c, local, kFramesCloser);
            if (!here) continue;
            std::vector<double> baseline;
            for (int k = 0; k < 8; ++k)
                if (const auto l = level_at(mdct, c, (local + 61 + k * 113) % kN, kFramesCloser)) baseline.push_back(*l);
            if (baseline.empty()) continue;
            const double usual = grid_median(baseline);
            if (usual - *here > drop) {
                drop = usual - *here;
                here_db = *here;
                usual_db = usual;
            }
        }
        if (drop <= -1e9) continue;
        if (first || drop > g.contrast) {
            g.contrast = drop;
            g.band_db = here_db;
            g.usual_band_db = usual_db;
            first = false;
        }
        g.stretches_agreeing += drop >= kOpusGridDropDb;
    }
    if (first || g.contrast < kOpusGridDropDb || g.stretches_agreeing * 2 < g.stretches) return std::nullopt;
    return g;
}

}  // namespace lookup
