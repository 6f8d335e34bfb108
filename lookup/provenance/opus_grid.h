// Frame-grid evidence of an Opus origin. Opus codes music as CELT frames:
// MDCTs of 960 new samples at 48 kHz under a window that overlaps its
// neighbours by 120 samples only, and at full band it codes nothing above
// 20 kHz, so those coefficients of every frame are exactly zero. The decoder
// adds the frames up and lifts the treble back with a de-emphasis filter.
// Undoing that filter and analysing again with the codec's own transform at
// the frames' phase gives the empty band back, down to the rounding noise;
// at any other phase the window's short edges spread the music below 20 kHz
// into it. A lossless master, even one that ends at 20 kHz, shows no such
// phase. A decode resampled afterwards (to 44.1 kHz, or up) keeps none.
//
// PVQ's rotations and the pitch post-filter leave no exact zeros below
// 20 kHz, so the band above is the one that tells.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "lookup/provenance/frame_grid.h"

namespace lookup {

inline constexpr int kOpusFrame = 960;
// The empty band at the grid's phase lies this far under the other phases
// (a lossless master: within a few dB).
inline constexpr double kOpusGridDropDb = 20.0;

// The grid, when the stretches show one (a frame's phase, 0 .. 959). `rate`
// in Hz: 48 kHz only, the rate every Opus decoder gives.
std::optional<FrameGrid> find_opus_grid(std::span<const GridStretch> stretches, int rate);

// The level (dB) of the band between 20.4 and 23.5 kHz at each phase
// 0 .. 959 of one channel, over `frames` frames from the start, after the
// decoder's de-emphasis is undone. For tests and the search itself.
std::vector<double> opus_band_levels(std::span<const double> samples, int frames = 4);

}  // namespace lookup
