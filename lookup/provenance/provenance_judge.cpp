// Judging side of the provenance analysis: bandwidth, brick-wall edges and
// the verdict, from what a ProvenanceMeter gathered.
#include <algorithm>
#include <cmath>
#include <limits>

#include "lookup/provenance/mp3_grid.h"
#include "lookup/provenance/opus_grid.h"
#include "lookup/provenance/provenance.h"
#include "lookup/provenance/provenance_text.h"

namespace lookup {
namespace {

constexpr double kNone = -std::numeric_limits<double>::infinity();

// The spectrum smoothed over about 100 Hz (power averaged, then dB), with
// helpers that read it by frequency.
class Smoothed {
public:
    explicit Smoothed(const AverageSpectrum& s) : bin_hz_(s.bin_hz) {
        const std::size_t n = s.level_db.size();
        std::vector<double> power(n);
        for (std::size_t k = 0; k < n; ++k) power[k] = std::pow(10.0, s.level_db[k] / 10.0);
        const auto half = static_cast<std::size_t>(std::max(1.0, std::round(50.0 / bin_hz_)));
        std::vector<double> prefix(n + 1, 0.0);
        for (std::size_t k = 0; k < n; ++k) prefix[k + 1] = prefix[k] + power[k];
        db_.resize(n);
        for (std::size_t k = 0; k < n; ++k) {
            const std::size_t lo = k > half ? k - half : 0, hi = std::min(n, k + half + 1);
            db_[k] = 10.0 * std::log10((prefix[hi] - prefix[lo]) / static_cast<double>(hi - lo) + 1e-30);
        }
        prefix_ = std::move(prefix);
    }
    std::size_t bins() const { return db_.size(); }
    double hz(std::size_t bin) const { return static_cast<double>(bin) * bin_hz_; }
    std::size_t bin(double hz) const {
        const double b = std::round(hz / bin_hz_);
        return static_cast<std::size_t>(std::clamp(b, 0.0, static_cast<double>(db_.size() - 1)));
    }
    double at(double hz) const { return db_[bin(hz)]; }
    // dB of the mean power over [lo, hi] Hz.
    double band(double lo, double hi) const {
        const std::size_t a = bin(lo), b = std::max(bin(hi), a);
        return 10.0 * std::log10((prefix_[b + 1] - prefix_[a]) / static_cast<double>(b - a + 1) + 1e-30);
    }
    double min_over(double lo, double hi) const {
        if (hi < lo) return kNone;
        double m = -kNone;
        for (std::size_t k = bin(lo); k <= bin(hi); ++k) m = std::min(m, db_[k]);
        return m;
    }
    double max_over(double lo, double hi) const {
        if (hi < lo) return kNone;
        double m = kNone;
        for (std::size_t k = bin(lo); k <= bin(hi); ++k) m = std::max(m, db_[k]);
        return m;
    }

private:
    double bin_hz_;
    std::vector<double> db_;
    std::vector<double> prefix_;
};

// The music band's level: the mean power between 200 Hz and 5 kHz.
double music_level(const Smoothed& s, double nyquist) { return s.band(200.0, std::min(5000.0, nyquist / 2)); }

// Power density of the plain quantisation noise of `bits`-bit samples (full
// scale 1.0): noise-shaped dither lifts it by up to about 30 dB near Nyquist,
// which must not count as content.
double shaped_dither_ceiling_db(int bits, double nyquist) {
    if (bits <= 0) return kNone;
    const double lsb = std::ldexp(1.0, -(bits - 1));
    return 10.0 * std::log10(lsb * lsb / 12.0 / nyquist) + 30.0;
}

int bandwidth_below(const Smoothed& s, double nyquist, double rate, int bits) {
    const double threshold = std::max(music_level(s, nyquist) - kBandwidthMarginDb, shaped_dither_ceiling_db(bits, nyquist));
    for (std::size_t k = s.bin(rate) + 1; k-- > 0;)
        if (s.at(s.hz(k)) > threshold) return static_cast<int>(std::lround(std::min(s.hz(k) + 50.0, nyquist)));
    return 0;
}

// For DSD, the bandwidth of the audio below the modulator's noise: judged up
// to the quietest point between 20 and 50 kHz, where the noise takes over.
int dsd_bandwidth(const Smoothed& s, double nyquist) {
    std::size_t quietest = s.bin(20000.0);
    for (std::size_t k = quietest; k <= s.bin(std::min(50000.0, nyquist)); ++k)
        if (s.at(s.hz(k)) < s.at(s.hz(quietest))) quietest = k;
    return bandwidth_below(s, nyquist, s.hz(quietest), 0);
}

// A falling edge: where the level drops fastest within [lo, hi] Hz.
struct Edge {
    double cutoff_hz = 0;  // highest frequency still within 10 dB of the plateau below the edge
    double drop_db = 0;    // fall across 600 Hz at the steepest point
    double depth_db = 0;   // plateau below the edge over the highest level above it
    double holes_db = 0;   // how much more the level comes and goes just below the edge than in the music band
    bool sharp() const { return drop_db >= 20.0 && depth_db >= 25.0; }
};

Edge find_edge(const Smoothed& s, const AverageSpectrum& raw, double lo, double hi, double above_until) {
    Edge e;
    double best = kNone, at = lo;
    for (std::size_t k = s.bin(lo); k <= s.bin(hi); ++k) {
        const double f = s.hz(k), drop = s.at(f - 300.0) - s.at(f + 300.0);
        if (drop > best) best = drop, at = f;
    }
    e.drop_db = best;
    const double plateau = s.band(at - 1500.0, at - 500.0);
    e.cutoff_hz = at - 1000.0;
    for (double f = at - 1000.0; f <= at + 1000.0 && s.at(f) >= plateau - 10.0; f += s.hz(1)) e.cutoff_hz = f;
    e.depth_db = plateau - s.max_over(at + 600.0, above_until);
    // Lossy encoders leave bands just below their edge empty in some
    // segments and full in others: there the mean of the levels falls
    // further below the level of the mean than in the music band.
    auto gap = [&](double a, double b) {
        double sum = 0;
        std::size_t n = 0;
        for (std::size_t k = s.bin(a); k <= s.bin(b); ++k, ++n) sum += raw.level_db[k] - raw.log_mean_db[k];
        return n ? sum / static_cast<double>(n) : 0.0;
    };
    e.holes_db = gap(e.cutoff_hz - 2500.0, e.cutoff_hz - 300.0) - gap(1000.0, 4000.0);
    return e;
}

struct Upsampling {
    int source_rate = 0;
    double cutoff_hz = 0;
    double depth_db = 0;  // the band below the edge over the highest level well above it
};

// Resamplers differ in their transition band (sox falls within 22.05 kHz,
// ffmpeg's default filter lets the level fall until about 26 kHz), so the
// edge is where the level first drops 10 dB below the band just under any
// resampler's transition, and "nothing above" is judged from 5 kHz on.
std::optional<Upsampling> find_upsampling(const Smoothed& s, int rate, double top, double above_span = 1e9,
                                          double min_depth_db = 45.0) {
    struct Family { int low, high; };
    for (const Family f : {Family{44100, 48000}, Family{88200, 96000}}) {
        if (rate < 2 * f.low) continue;
        const double n_low = f.low / 2.0, n_high = f.high / 2.0;
        const double plateau = s.band(0.80 * n_low, 0.88 * n_low);
        double cutoff = 0;
        for (std::size_t k = s.bin(0.88 * n_low); k < s.bins() && s.hz(k) <= 1.03 * n_high; ++k)
            if (s.at(s.hz(k)) < plateau - 10.0) {
                cutoff = s.hz(k);
                break;
            }
        if (cutoff == 0) continue;
        const double above = s.max_over(cutoff + 5000.0, std::min(top, cutoff + 5000.0 + above_span));
        if (plateau - above < min_depth_db) continue;
        return Upsampling{cutoff <= n_low + 0.3 * (n_high - n_low) ? f.low : f.high, cutoff, plateau - above};
    }
    return std::nullopt;
}

// Upsampling seen as a step at a candidate source's Nyquist frequency: the
// band just below it against the band just above, whatever lies above
// (silence, a resampler's images, a noise floor). The level must also fall
// steeply right at the candidate (a resampler's transition band), so that
// a natural roll-off does not count.
struct NyquistStep {
    int source_rate = 0;
    double edge_hz = 0;
    double edge_db = 0;  // the steepest fall across 600 Hz there
    double step_db = 0;
};

inline constexpr double kNyquistStepDb = 18.0;
inline constexpr double kNyquistEdgeDb = 3.0;  // fall across 600 Hz; a natural roll-off falls about 1

std::optional<NyquistStep> find_nyquist_step(const Smoothed& s, double top) {
    std::optional<NyquistStep> best;
    for (const int source : {44100, 48000, 88200, 96000}) {
        const double fc = source / 2.0;
        if (1.2 * fc > top) continue;
        const double step = s.band(0.86 * fc, 0.97 * fc) - s.band(1.03 * fc, 1.2 * fc);
        double steepest = kNone, at = 0;
        for (std::size_t k = s.bin(0.92 * fc); k <= s.bin(1.03 * fc); ++k) {
            const double f = s.hz(k), drop = s.at(f - 300.0) - s.at(f + 300.0);
            if (drop > steepest) steepest = drop, at = f;
        }
        if (steepest < kNyquistEdgeDb) continue;
        // Neighbouring candidates (22.05 and 24 kHz) can both show a step;
        // the source is the one whose edge is the steepest.
        const NyquistStep here{source, at, steepest, step};
        const bool passes = step >= kNyquistStepDb, best_passes = best && best->step_db >= kNyquistStepDb;
        if (!best || (passes && !best_passes) || (passes == best_passes && (passes ? steepest > best->edge_db : step > best->step_db)))
            best = here;
    }
    return best;
}

int clamp_confidence(double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 100.0))); }

// Lossy encoders put their low-pass here; from this frequency on a sharp
// edge alone is what many masters show too.
inline constexpr double kLossyCutoffAloneHz = 19500.0;
// How much more the level comes and goes just below a high edge than in
// the music band before that counts as a lossy coder's holes.
inline constexpr double kHolesDb = 3.0;

}  // namespace

int real_bandwidth_hz(const AverageSpectrum& spectrum, int effective_bits) {
    if (spectrum.level_db.size() < 2 || spectrum.segments == 0) return 0;
    const Smoothed s(spectrum);
    const double nyquist = s.hz(s.bins() - 1);
    return bandwidth_below(s, nyquist, nyquist * 0.98, effective_bits);
}

Provenance judge_provenance(const ProvenanceMeter& meter) {
    const ProvenanceStream& stream = meter.stream();
    Provenance p;
    p.container_bits = stream.dsd ? 1 : stream.container_bits;
    p.effective_bits = stream.dsd ? 1 : std::min(meter.effective_bits(), stream.container_bits);
    if (!stream.dsd && meter.effective_bits() == 0) p.effective_bits = stream.container_bits;  // float or silent
    const AverageSpectrum raw = meter.spectrum();
    if (stream.lossy_format) {
        // The format says it all; the band is still worth telling.
        p.container_bits = p.effective_bits = 0;
        p.verdict = "lossy";
        p.confidence = 100;
        p.bandwidth_hz = real_bandwidth_hz(raw, 0);
        p.evidence.push_back({"lossy_format", 0, 0, evidence_lossy_format()});
        return p;
    }
    // Too little sound to judge (a few analysed segments at least).
    if (raw.segments < 3 || stream.sample_rate <= 0) {
        p.evidence.push_back({"too_little_sound", static_cast<double>(raw.segments), 3, evidence_too_little_sound()});
        return p;
    }
    const Smoothed s(raw);
    const double nyquist = stream.sample_rate / 2.0;
    const double top = nyquist * 0.98;  // leave the resampler's last bins out

    if (stream.dsd) {
        // The modulator's noise rises steeply above the audio band. A DSD
        // stream made from a PCM master shows that master's brick-wall edge
        // with a quiet valley between it and the noise.
        const double rise = top > 60000.0 ? s.band(50000.0, std::min(100000.0, top)) - s.min_over(20000.0, 45000.0) : 0.0;
        const std::optional<Upsampling> up = find_upsampling(s, 192000, top, 6000.0, 30.0);
        p.bandwidth_hz = up ? static_cast<int>(std::lround(up->cutoff_hz)) : dsd_bandwidth(s, nyquist);
        if (up) {
            p.upsampled_from_hz = up->source_rate;
            p.verdict = "upsampled";
            p.confidence = clamp_confidence(60.0 + std::min(35.0, up->depth_db - 30.0));
            p.evidence.push_back({"dsd_pcm_edge", up->depth_db, 30.0, evidence_dsd_pcm_edge(up->cutoff_hz, up->depth_db)});
        } else if (rise > 20.0) {
            p.verdict = "genuine";
            p.confidence = 75;
            p.evidence.push_back({"dsd_noise_rise", rise, 20.0, evidence_dsd_noise(rise, p.bandwidth_hz)});
        } else {
            p.evidence.push_back({"dsd_band_end", static_cast<double>(p.bandwidth_hz), 0, evidence_dsd_band_end(p.bandwidth_hz)});
        }
        return p;
    }

    p.bandwidth_hz = bandwidth_below(s, nyquist, top, meter.effective_bits() ? p.effective_bits : 0);

    // Lossy origin: the codec's frame grid, at any bit rate; a sharp
    // low-pass where encoders put theirs, with the holes they leave below it.
    // MP3's granules first (the cheaper search), then AAC's and Vorbis's
    // frames, then Opus's (48 kHz only).
    std::optional<FrameGrid> grid = find_mp3_grid(meter.grid_stretches(), stream.sample_rate, stream.container_bits);
    if (!grid) grid = find_frame_grid(meter.grid_stretches(), stream.sample_rate, stream.container_bits);
    if (!grid) grid = find_opus_grid(meter.grid_stretches(), stream.sample_rate);
    std::optional<Edge> edge;
    const double lossy_hi = std::min(20600.0, nyquist * 0.93);
    if (lossy_hi > 14500.0) {
        const Edge e = find_edge(s, raw, 14500.0, lossy_hi, top);
        if (e.sharp()) edge = e;
    }
    const bool cutoff_decides = edge && (edge->cutoff_hz < kLossyCutoffAloneHz || edge->holes_db >= kHolesDb);
    const std::optional<NyquistStep> step = find_nyquist_step(s, top);
    const bool upsampled = step && step->step_db >= kNyquistStepDb;
    const bool padded = p.effective_bits > 0 && p.effective_bits < p.container_bits;

    if (edge) {
        p.lossy_cutoff_hz = static_cast<int>(std::lround(edge->cutoff_hz));
        p.bandwidth_hz = std::min(p.bandwidth_hz, *p.lossy_cutoff_hz);
    }
    if (upsampled) p.upsampled_from_hz = step->source_rate;

    if (grid || cutoff_decides) {
        p.verdict = "lossy";
        if (grid) {
            p.evidence.push_back({"frame_grid", grid->contrast, grid->contrast_needed, evidence_frame_grid(*grid)});
            p.confidence = clamp_confidence(80.0 + std::min(19.0, (grid->contrast - grid->contrast_needed) / 5.0));
        }
        if (edge) {
            p.evidence.push_back({"lossy_cutoff", edge->cutoff_hz, kLossyCutoffAloneHz, evidence_lossy_cutoff(edge->cutoff_hz, edge->holes_db)});
            const int by_cutoff =
                clamp_confidence(45.0 + std::min(30.0, edge->drop_db - 20.0) + std::clamp(edge->holes_db * 5.0, 0.0, 25.0));
            p.confidence = std::max(p.confidence, cutoff_decides ? by_cutoff : 0);
        }
    } else if (upsampled) {
        p.verdict = "upsampled";
        p.confidence = clamp_confidence(60.0 + std::min(35.0, (step->step_db - kNyquistStepDb) / 2.0));
        p.evidence.push_back({"nyquist_step", step->step_db, kNyquistStepDb, evidence_nyquist_step(step->step_db, step->source_rate)});
    } else if (padded) {
        p.verdict = "padded";
        // A genuine signal leaves its low bits all zero by chance with odds
        // of 2^-samples for each bit: after a few thousand it is no chance.
        p.confidence = meter.frames() > 10000 ? 98 : 80;
        p.evidence.push_back({"padded_bits", static_cast<double>(p.effective_bits), static_cast<double>(p.container_bits),
                              evidence_padded(p.effective_bits, p.container_bits)});
    } else if (edge) {
        // A sharp edge near 20 kHz and nothing more: many masters end there.
        p.evidence.push_back({"cutoff_alone", edge->cutoff_hz, kLossyCutoffAloneHz, evidence_cutoff_alone(edge->cutoff_hz)});
    } else {
        p.verdict = "genuine";
        p.confidence = stream.sample_rate >= 88200 && p.bandwidth_hz > 30000 ? 90 : 75;
        p.evidence.push_back({"no_sign", step ? step->step_db : 0.0, kNyquistStepDb,
                              evidence_genuine(p.bandwidth_hz, stream.sample_rate, step ? std::optional(step->step_db) : std::nullopt)});
    }
    return p;
}

}  // namespace lookup
