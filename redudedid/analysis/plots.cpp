/*
 * Each plot function follows one path: compute the numbers from the samples, pack them into a
 * figure struct, pass that to the backend returned by plot_backend(), and return the numbers where
 * there is a return value. The numbers do not depend on a backend: with none registered, the
 * drawing step is skipped and `shown` is set to false.
 */
#include "redudedid/analysis/plots.h"

#include <chrono>
#include <cstdio>
#include <string_view>

#include "redudedid/out_messages.h"

namespace redudedid {

namespace {

using Clock = std::chrono::steady_clock;

// Copies `name` into a std::string because %s needs a terminating null, which a string_view does
// not promise.
void log_clock(std::string_view name, Clock::time_point started) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "%s: Clock: %2.8f", std::string(name).c_str(),
                  std::chrono::duration<double>(Clock::now() - started).count());
    ovra_log_info(buf);
}

// A rate of zero or less yields 0.0 instead of a division by zero; 441000 frames at 44100 give
// 10.0.
double seconds_of(const SampleView& samples, int rate) {
    return rate > 0 ? static_cast<double>(samples.frames()) / rate : 0.0;
}

void report(bool* shown, bool ok) {
    if (shown) *shown = ok;
}

}  // namespace

// `shown` is left unwritten when there are no levels or `plot` is false, so a caller that reads it
// must initialise it first. When drawing, `bins` is ignored: figure and result both use 100 bins.
std::optional<Histogram> compute_hist(const SampleView& samples, int rate, int bins, double block_duration, bool plot,
                                      const std::optional<std::string>& title, const PlotTarget& target, bool* shown) {
    auto levels = rms_levels(samples, rate, block_duration);
    if (!levels) return std::nullopt;
    if (!plot) return density_histogram(levels->levels_db, bins);
    RmsHistogramFigure figure{*levels, density_histogram(levels->levels_db, 100), title};
    if (PlotBackend* backend = plot_backend()) report(shown, backend->histogram(figure, target));
    else report(shown, false);
    return figure.hist;
}

Histogram compute_lev_hist(const SampleView& samples, int /*rate*/, const std::optional<std::string>& title,
                           const PlotTarget& target, bool* shown) {
    LevelHistogramFigure figure{mono_mix_histogram(samples, 100), title};
    if (PlotBackend* backend = plot_backend()) report(shown, backend->level_histogram(figure, target));
    else report(shown, false);
    return figure.hist;
}

Vivacity dynamic_vivacity(const SampleView& samples, int rate, bool plot, const PlotTarget& target, bool* shown) {
    const auto started = Clock::now();
    VivacityFigure figure{dynamic_vivacity_numbers(samples, rate), seconds_of(samples, rate)};
    // Logged before drawing, so the time covers the calculation only; plot_track logs after the
    // backend returns and includes it.
    log_clock("dynamic_vivacity", started);
    if (plot) {
        if (PlotBackend* backend = plot_backend()) report(shown, backend->vivacity(figure, target));
        else report(shown, false);
    }
    return figure.numbers;
}

void plot_track(const SampleView& samples, int rate, double utime, const PlotTarget& target, bool* shown) {
    const auto started = Clock::now();
    DistributionFigure figure{amplitude_distribution(samples, rate, utime)};
    if (PlotBackend* backend = plot_backend()) report(shown, backend->distribution(figure, target));
    else report(shown, false);
    log_clock("plot_track", started);
}

void spectrogram(const SampleView& samples, int rate, const PlotTarget& target, bool* shown) {
    SpectrogramFigure figure{spectrogram_numbers(samples, rate, kSpectrogramRows), rate, seconds_of(samples, rate)};
    if (PlotBackend* backend = plot_backend()) report(shown, backend->spectrogram(figure, target));
    else report(shown, false);
}

}  // namespace redudedid
