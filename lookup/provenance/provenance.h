// Is a hi-res file really hi-res? The provenance of a stream, judged from its
// native samples (before any resampling):
//
// - effective bit depth: the low bits that are zero in every sample of a
//   channel, or a coarser grid of values (a 24-bit container holding 16-bit
//   audio has 16 effective bits);
// - real bandwidth: from the long-term average spectrum (Welch: Hann
//   segments, one-sided power, in dB), the highest frequency above which the
//   level stays more than a fixed margin below the music band's level;
// - a brick-wall edge far below Nyquist: at 22.05 or 24 kHz in a stream of
//   88.2 kHz or more it marks an upsampled file; at the low-pass of a lossy
//   encoder (about 16 to 20 kHz), with the holes those encoders leave just
//   below their edge, a file decoded from a lossy source;
// - for DSD, the bandwidth of the PCM conversion and whether the ultrasonic
//   noise of the modulator is there.
//
// `ProvenanceMeter` is fed interleaved samples block by block and keeps only
// running sums (bit masks, an averaged spectrum), never the samples;
// `judge_provenance` turns what it gathered into a `Provenance`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "lookup/provenance/frame_grid.h"

namespace lookup {

// Raised whenever a rule of the analysis changes, so that stored verdicts
// made by an older analysis can be told apart and measured again.
inline constexpr int kProvenanceAnalysisVersion = 5;

// One finding that decided a verdict: which rule, the figure it measured
// and the threshold it was held against, and the finding in Spanish as the
// window and the interpretation show it ("escalón de 38 dB en 22.05 kHz").
struct Evidence {
    std::string rule;  // "nyquist_step", "frame_grid", "lossy_cutoff", "padded_bits", ...
    double value = 0;
    double threshold = 0;
    std::string text;
};

struct Provenance {
    int container_bits = 0;              // as the stream declares it; 1 for DSD, 0 for a lossy format
    int effective_bits = 0;              // 1 for DSD
    int bandwidth_hz = 0;                // real bandwidth of the content
    std::optional<int> upsampled_from_hz;  // 44100, 48000, ... when upsampled
    std::optional<int> lossy_cutoff_hz;    // the encoder's low-pass when lossy
    std::string verdict = "unknown";     // "genuine", "upsampled", "padded", "lossy", "unknown"
    int confidence = 0;                  // 0 to 100
    std::vector<Evidence> evidence{};    // the findings behind the verdict
    int analysis_version = kProvenanceAnalysisVersion;
};

// Effective bits of one channel from the OR of all its samples, the samples
// being `width`-bit integers (zero low bits are bits the content never used),
// and from the greatest common divisor of all of them (a grid that is not a
// power of two, e.g. 16-bit audio scaled by a fixed gain into 24 bits).
// `all_or` == 0 (digital silence) gives 0.
int effective_bits(std::uint32_t all_or, std::uint32_t grid_gcd, int width);

// The long-term average spectrum that the meter gathered, with what is
// needed to judge it.
struct AverageSpectrum {
    double bin_hz = 0;
    std::vector<double> level_db;   // 10 log10 of the mean one-sided power density
    std::vector<double> log_mean_db;  // mean over segments of each segment's level
    std::size_t segments = 0;       // segments with sound in them
};

// Real bandwidth of a spectrum: the highest frequency above which the
// (smoothed) level stays more than `kBandwidthMarginDb` below the music
// band's level (200 Hz to 5 kHz), up to Nyquist. With `effective_bits`
// known, a level that noise-shaped dither of that depth can reach does not
// count either. 0 for an empty spectrum.
inline constexpr double kBandwidthMarginDb = 60.0;
int real_bandwidth_hz(const AverageSpectrum& spectrum, int effective_bits = 0);

// What the stream is, as the decoder reports it.
struct ProvenanceStream {
    int sample_rate = 0;     // of the samples fed (for DSD: of the PCM conversion)
    int channels = 0;
    int container_bits = 0;  // bits per sample the stream declares; 1 for DSD, 0 for a lossy format
    bool dsd = false;
    bool lossy_format = false;  // MP3, AAC, Vorbis, Opus…: no samples of its own to judge
};

class ProvenanceMeter {
public:
    // `analyse_every`: after the first kAlwaysAnalysed segments, analyse the
    // spectrum of one segment in this many (0: chosen from the sample rate
    // so that the cost stays small).
    explicit ProvenanceMeter(const ProvenanceStream& stream, int analyse_every = 0);
    ~ProvenanceMeter();
    ProvenanceMeter(const ProvenanceMeter&) = delete;
    ProvenanceMeter& operator=(const ProvenanceMeter&) = delete;

    // Interleaved frames. Integer samples are left-aligned in 32 bits (as
    // the decoder delivers them: 16-bit audio in the top 16 bits); float
    // samples are full scale at 1.0 and count only for the spectrum.
    void feed(std::span<const std::int32_t> interleaved);
    void feed(std::span<const float> interleaved);

    const ProvenanceStream& stream() const { return stream_; }
    std::size_t frames() const { return frames_; }
    // Effective bits of the richest channel (0 when nothing but silence, or
    // float samples, were seen).
    int effective_bits() const;
    AverageSpectrum spectrum() const;
    // Stretches of integer streams of one or two channels kept for the
    // frame-grid search (at 1, 8, 25, 50 and 90 s, as far as the stream goes).
    const std::vector<GridStretch>& grid_stretches() const { return grid_; }

    static constexpr std::size_t kAlwaysAnalysed = 32;

private:
    bool analysed_now() const {
        return segment_index_ < kAlwaysAnalysed || segment_index_ % static_cast<std::size_t>(analyse_every_) == 0;
    }
    void push_frame_block(const float* interleaved, std::size_t frames);
    void keep_grid_samples(const std::int32_t* interleaved, std::size_t frames);
    void analyse_segment();

    ProvenanceStream stream_;
    std::size_t fft_size_;
    int analyse_every_;
    std::size_t frames_ = 0;
    bool integer_seen_ = false;
    std::vector<std::uint32_t> or_;   // per channel
    std::vector<std::uint32_t> gcd_;  // per channel, of the analysed segments' samples
    // The segment being gathered, channel after channel, and where in the
    // stream of segments it is.
    std::vector<float> segment_;
    std::size_t filled_ = 0;
    std::size_t segment_index_ = 0;
    std::vector<double> power_sum_;
    std::vector<double> log_sum_;
    // The product of the powers of the segments not yet in log_sum_: one
    // logarithm per bin for every kLogBatch segments instead of one for each.
    std::vector<double> log_pending_;
    std::size_t pending_ = 0;
    static constexpr std::size_t kLogBatch = 4;
    std::size_t analysed_ = 0;
    std::size_t sounding_ = 0;
    struct Fft;
    std::unique_ptr<Fft> fft_;
    std::vector<GridStretch> grid_;
};

// The verdict over what the meter gathered.
Provenance judge_provenance(const ProvenanceMeter& meter);

}  // namespace lookup
