// The plot backend that draws with Qt and QCustomPlot. The meter's executable
// installs it at start-up; it creates the Qt application on first use.
#pragma once

#include "redudedid/analysis/plot_backend.h"

namespace redudedid::plot {

class QtPlotBackend : public PlotBackend {
public:
    bool histogram(const RmsHistogramFigure& figure, const PlotTarget& target) override;
    bool level_histogram(const LevelHistogramFigure& figure, const PlotTarget& target) override;
    bool vivacity(const VivacityFigure& figure, const PlotTarget& target) override;
    bool distribution(const DistributionFigure& figure, const PlotTarget& target) override;
    bool spectrogram(const SpectrogramFigure& figure, const PlotTarget& target) override;
    bool track_view(PltTrackStruct& view, const PlotTarget& target) override;
};

// Makes sure a Qt application exists. Off-screen drawing (PNG targets) picks
// the off-screen platform when none is chosen; a window without a display to
// show it on is refused with a message.
bool ensure_qt_application(const PlotTarget& target);

// Installs a QtPlotBackend as the meter's plot backend.
void register_qt_plot_backend();

}  // namespace redudedid::plot
