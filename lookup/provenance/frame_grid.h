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

struct FrameGrid {
    std::string codec;        // "AAC", "Vorbis"
    std::string window;       // "kbd", "sine", "vorbis"
    int block = 0;            // new samples a frame (1024)
    int offset = 0;           // the grid's phase in the stream, 0 .. block - 1
    double zero_share = 0;    // share of near-zero coefficients at that phase
    double usual_share = 0;   // the median share over all phases
    double contrast = 0;      // (zero_share - usual_share) over the phases' spread, in the clearest stretch
    int stretches_agreeing = 0;
    int stretches = 0;        // stretches loud enough to judge
};

// Frames of this many samples a stretch needs (the search spans one block
// of phases, then kGridBlocks frames of two blocks each).
inline constexpr int kGridBlock = 1024;
inline constexpr int kGridBlocks = 4;
inline constexpr std::size_t kGridStretchFrames = static_cast<std::size_t>(kGridBlock) * (kGridBlocks + 3);
// A grid counts from this contrast on (genuine masters stay under 6).
inline constexpr double kFrameGridContrast = 15.0;

// The grid, when the stretches show one. `bits`: the container's bits a
// sample (its rounding noise sets what counts as zero); `rate` in Hz.
std::optional<FrameGrid> find_frame_grid(std::span<const GridStretch> stretches, int rate, int bits);

// The near-zero share of the coefficients between 1 and 16 kHz at each
// phase 0 .. block - 1 of one channel, with the given window ("kbd",
// "sine", "vorbis"). For tests and the search itself.
std::vector<double> zero_shares(std::span<const double> samples, int rate, int bits, const std::string& window);

}  // namespace lookup
