// Frame-grid evidence of a lossy origin. AAC and Vorbis code a signal as
// MDCT frames of 1024 new samples; the quantiser leaves many of each frame's
// coefficients exactly zero. Decoded PCM is the synthesis of those frames,
// so analysing it again with the same transform at the same phase gives the
// zeros back (within the PCM's rounding noise), while at every other phase
// they are smeared away. A lossless master has no such phase. This holds at
// any bit rate, where the encoder's low-pass (the cut-off) says little.
//
// Stretches of the stream's samples are searched over every phase of the
// 1024-sample grid; the grid is found when one phase shows far more zeros
// than the others and at least half the stretches agree on it.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lookup {

// A stretch of the stream (full scale 1.0), left and right (right empty
// for mono), and where it starts in the stream.
struct GridStretch {
    std::size_t start = 0;
    std::vector<double> left, right;
};

// A grid counts from this contrast on (genuine masters stay under 6).
inline constexpr double kFrameGridContrast = 15.0;

struct FrameGrid {
    std::string codec;        // "AAC", "Vorbis", "MP3", "Opus"
    std::string window;       // "kbd", "sine", "vorbis", "mp3" (its hybrid filter bank), "celt"
    int block = 0;            // new samples a frame (1024; an MP3 granule: 576; Opus: 960)
    int offset = 0;           // the grid's phase in the stream, 0 .. block - 1
    double zero_share = 0;    // share of near-zero coefficients at that phase
    double usual_share = 0;   // the median share over all phases
    double contrast = 0;      // (zero_share - usual_share) over the phases' spread, in the clearest stretch
    int stretches_agreeing = 0;
    int stretches = 0;        // stretches loud enough to judge
    double contrast_needed = kFrameGridContrast;  // the contrast from which this codec's grid counts
    // Opus, judged by the level of its empty band instead of a share of
    // zeros: that band's level at the phase and the median over the other
    // phases, dB below full scale (contrast: their difference in dB).
    double band_db = 0, usual_band_db = 0;
};

// Frames of this many samples a stretch needs (the search spans one block
// of phases, then kGridBlocks frames of two blocks each).
inline constexpr int kGridBlock = 1024;
inline constexpr int kGridBlocks = 4;
inline constexpr std::size_t kGridStretchFrames = static_cast<std::size_t>(kGridBlock) * (kGridBlocks + 3);

// The grid, when the stretches show one. `bits`: the container's bits a
// sample (its rounding noise sets what counts as zero); `rate` in Hz.
std::optional<FrameGrid> find_frame_grid(std::span<const GridStretch> stretches, int rate, int bits);

// Shared by the grid searches of every codec. A first look over every
// phase finds a codec's grid when its best phase stands apart from the
// phases that come after it: a lossless master shows a few phases with
// more zeros than the rest (quiet or sparse music), never one alone.
inline constexpr std::size_t kGridRunnersUp = 4;
inline bool one_phase_apart(double best, double fifth_best) { return best - fifth_best >= 0.02; }
// What counts as a zero: three times the standard deviation of the
// container's rounding noise.
double grid_zero_threshold(int bits);
double grid_median(std::vector<double> v);
// The channels a stretch is judged in: left, right, mid and side (the
// codecs code a band either way); left alone when mono.
std::vector<std::vector<double>> grid_domains(const GridStretch& s);
// Long enough, loud enough and not clipped.
bool grid_judgeable(const GridStretch& s);

// The near-zero share of the coefficients between 1 and 16 kHz at each
// phase 0 .. block - 1 of one channel, with the given window ("kbd",
// "sine", "vorbis"). For tests and the search itself.
std::vector<double> zero_shares(std::span<const double> samples, int rate, int bits, const std::string& window);

}  // namespace lookup
