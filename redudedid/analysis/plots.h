// The meter's plots: each computes its numbers (plot_numbers.h), logs its
// timing and hands the figure to the registered plot backend, which keeps the
// calling thread until the window is closed (or writes the PNG of the target).
// `shown`, when given, tells whether the figure was shown or saved.
#pragma once

#include <optional>
#include <string>

#include "redudedid/analysis/plot_backend.h"
#include "redudedid/analysis/plot_numbers.h"
#include "redudedid/measuring/sample_view.h"

namespace redudedid {

// Histogram of the 0.2-s RMS levels; absent (nothing drawn) for a track of
// fewer than three blocks. With `plot` false only the numbers, with `bins` bins.
std::optional<Histogram> compute_hist(const SampleView& samples, int rate, int bins = 100,
                                      double block_duration = 0.2, bool plot = true,
                                      const std::optional<std::string>& title = std::nullopt,
                                      const PlotTarget& target = {}, bool* shown = nullptr);

// Histogram of the sample levels of the channels' mix.
Histogram compute_lev_hist(const SampleView& samples, int rate, const std::optional<std::string>& title = std::nullopt,
                           const PlotTarget& target = {}, bool* shown = nullptr);

// Per-second crest factors of every channel, with their means and deviations.
Vivacity dynamic_vivacity(const SampleView& samples, int rate, bool plot = true, const PlotTarget& target = {}, bool* shown = nullptr);

// Per-column amplitude distribution; `utime` 0 chooses the column length with f_utime.
void plot_track(const SampleView& samples, int rate, double utime = 0.0, const PlotTarget& target = {}, bool* shown = nullptr);

// Short-time power spectral density of each channel.
void spectrogram(const SampleView& samples, int rate, const PlotTarget& target = {}, bool* shown = nullptr);

// Frequency rows kept for drawing a spectrogram.
inline constexpr std::size_t kSpectrogramRows = 1024;

}  // namespace redudedid
