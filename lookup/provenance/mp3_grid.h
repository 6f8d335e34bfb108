// Frame-grid evidence of an MP3 origin. An MP3 decoder makes its output from
// granules of 576 coefficients: 18 MDCT lines in each of the 32 subbands of a
// polyphase filter bank. The quantiser leaves many of them exactly zero, at
// any bit rate. Running the encoder's side of that hybrid filter bank (the
// polyphase analysis, the frequency inversion of the odd subbands, the
// 18-line MDCT and the alias-reduction butterflies) over the decoded PCM at
// the granules' phase gives those zeros back; at any other phase, and on a
// lossless master at every phase, they are smeared away.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "lookup/provenance/frame_grid.h"

namespace lookup {

inline constexpr int kMp3Granule = 576;

// The grid, when the stretches show one (a granule's phase, 0 .. 575; a
// frame holds two granules). `bits`: the container's bits a sample; `rate`
// in Hz (MPEG-1 rates only: a decode resampled afterwards keeps no grid).
std::optional<FrameGrid> find_mp3_grid(std::span<const GridStretch> stretches, int rate, int bits);

// The near-zero share of the coefficients between 1 and 16 kHz at each
// phase 0 .. 575 of one channel, over `granules` granules from the start.
// For tests and the search itself.
std::vector<double> mp3_zero_shares(std::span<const double> samples, int rate, int bits, int granules = 4);

}  // namespace lookup
