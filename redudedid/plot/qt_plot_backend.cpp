/*
 * Connects the plot backend interface to the Qt figures. Every drawing call first makes sure a
 * QApplication exists, then builds its window, and last shows or saves it through show_figure. The
 * result is false when no application could be set up or the PNG was not written. The application
 * is created once and shared by all later calls.
 */
#include "redudedid/plot/qt_plot_backend.h"

#include <QApplication>

#include <cstdlib>
#include <memory>

#include "redudedid/out_messages.h"
#include "redudedid/plot/figures.h"
#include "redudedid/plot/track_view.h"

namespace redudedid::plot {

namespace {


bool has_display() {
#if defined(__linux__)
    return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY");
#else
    return true;
#endif
}

// Takes a callable instead of a finished figure because a widget may be constructed only once the
// QApplication exists.
template <class Make>
bool draw(const PlotTarget& target, Make make) {
    if (!ensure_qt_application(target)) return false;
    std::unique_ptr<Figure> figure = make();
    const bool ok = show_figure(*figure, target);
    if (!ok && target.png) print_err("cannot write the picture " + target.png->string());
    return ok;
}

}  // namespace

bool ensure_qt_application(const PlotTarget& target) {
    // The first call that creates the application settles the platform; later calls return here
    // and keep it.
    if (QApplication::instance()) return true;
    // A platform chosen in the environment wins, and the display check is then skipped as well.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        if (target.png) {
            qputenv("QT_QPA_PLATFORM", "offscreen");
        } else if (!has_display()) {
            print_err("no display to open the plot window on; save the figure with --plot_png FILE");
            return false;
        }
    }
    // QApplication keeps references to argc and argv, so they must live as long as it does, hence
    // the statics.
    static int argc = 1;
    static char name[] = "redudedid";
    static char* argv[] = {name, nullptr};
    // Deliberately never destroyed: in the exit handlers Qt's own statics
    // (input devices, platform plug-in) may already be gone.
    static QApplication* app = new QApplication(argc, argv);
    return app != nullptr;
}

bool QtPlotBackend::histogram(const RmsHistogramFigure& f, const PlotTarget& t) {
    return draw(t, [&] { return histogram_figure(f); });
}
bool QtPlotBackend::level_histogram(const LevelHistogramFigure& f, const PlotTarget& t) {
    return draw(t, [&] { return level_histogram_figure(f); });
}
bool QtPlotBackend::vivacity(const VivacityFigure& f, const PlotTarget& t) {
    return draw(t, [&] { return vivacity_figure(f); });
}
bool QtPlotBackend::distribution(const DistributionFigure& f, const PlotTarget& t) {
    return draw(t, [&] { return distribution_figure(f); });
}
bool QtPlotBackend::spectrogram(const SpectrogramFigure& f, const PlotTarget& t) {
    return draw(t, [&] { return spectrogram_figure(f); });
}
bool QtPlotBackend::track_view(PltTrackStruct& view, const PlotTarget& t) {
    if (!ensure_qt_application(t)) return false;
    // The window keeps a reference to view, which must outlive it. It starts with empty panels, so
    // plot() has to run before it is shown or saved.
    TrackView window(view);
    window.plot();
    const bool ok = show_figure(window, t);
    if (!ok && t.png) print_err("cannot write the picture " + t.png->string());
    return ok;
}

void register_qt_plot_backend() { register_plot_backend(std::make_unique<QtPlotBackend>()); }

}  // namespace redudedid::plot
