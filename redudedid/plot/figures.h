// Builders of the meter's static figures from their numbers. Each returns a
// ready Figure that the backend shows or saves.
#pragma once

#include <memory>

#include "redudedid/plot/figure.h"
#include "redudedid/analysis/plot_backend.h"

namespace redudedid::plot {

std::unique_ptr<Figure> histogram_figure(const RmsHistogramFigure& numbers);
std::unique_ptr<Figure> level_histogram_figure(const LevelHistogramFigure& numbers);
std::unique_ptr<Figure> vivacity_figure(const VivacityFigure& numbers);
std::unique_ptr<Figure> distribution_figure(const DistributionFigure& numbers);
std::unique_ptr<Figure> spectrogram_figure(const SpectrogramFigure& numbers);

// Panels drawn for a track of `channels` channels (at most two).
int drawn_channels(std::size_t channels);

}  // namespace redudedid::plot
