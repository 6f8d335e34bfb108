// The bridge between the meter's plot actions and whatever draws them.
//
// The meter's core library knows no windowing toolkit: it computes the
// numbers of a figure and hands them to the registered backend, which the
// executable installs at start-up when it was built with the plot library.
// Without a backend the plot actions are unavailable.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "redudedid/analysis/plot_numbers.h"

namespace redudedid {

class PltTrackStruct;

// Where a figure goes: a window that the call waits on until it is closed,
// or, with `png` set, an off-screen drawing saved as that PNG file.
struct PlotTarget {
    std::optional<std::filesystem::path> png;
};

struct RmsHistogramFigure {
    RmsLevels levels;
    Histogram hist;
    std::optional<std::string> title;
};

struct LevelHistogramFigure {
    Histogram hist;
    std::optional<std::string> title;
};

struct VivacityFigure {
    Vivacity numbers;
    double total_seconds = 0.0;
};

struct DistributionFigure {
    AmplitudeDistribution numbers;
};

struct SpectrogramFigure {
    Spectrogram numbers;
    int rate = 0;
    double total_seconds = 0.0;
};

// Each call draws one figure and returns when its window is closed (or the
// PNG is written). Figures show at most the first two channels.
// Returns false when the figure could not be shown or saved.
class PlotBackend {
public:
    virtual ~PlotBackend() = default;
    virtual bool histogram(const RmsHistogramFigure& figure, const PlotTarget& target) = 0;
    virtual bool level_histogram(const LevelHistogramFigure& figure, const PlotTarget& target) = 0;
    virtual bool vivacity(const VivacityFigure& figure, const PlotTarget& target) = 0;
    virtual bool distribution(const DistributionFigure& figure, const PlotTarget& target) = 0;
    virtual bool spectrogram(const SpectrogramFigure& figure, const PlotTarget& target) = 0;
    // The interactive waveform view; its controls act on `view`.
    virtual bool track_view(PltTrackStruct& view, const PlotTarget& target) = 0;
};

// Installs the process's backend (replacing any earlier one); null removes it.
void register_plot_backend(std::unique_ptr<PlotBackend> backend);
// The installed backend, or null.
PlotBackend* plot_backend();

}  // namespace redudedid
