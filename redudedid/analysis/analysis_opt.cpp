/*
 * Turns the analysis options into a table of actions and runs the requested ones in table order on
 * one file. Each action passes its component test, is built, gets its plot target if it draws, and
 * then opens and analyses the file by itself. The first missing component or failed analysis ends
 * the run with 1, leaving the later actions unstarted. Messages go out as the actions proceed, so
 * output from earlier actions stands even when a later one fails.
 */
#include "redudedid/analysis/analysis_opt.h"

#include <exception>
#include <functional>
#include <memory>
#include <vector>

#include "common/terminal_text.h"
#include "redudedid/analysis/audio_analysis.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_steps.h"
#include "redudedid/analysis/plot_backend.h"
#include "redudedid/measuring/dynamic_range_meter.h"

namespace redudedid {

namespace {

bool test_lib(bool present, const std::string& lib_name, const std::string& fun_name) {
    if (!present) print_msg("The " + fun_name + " function require the installation of " + lib_name);
    return present;
}

constexpr const char* kPlotLib = "Qt 6 and QCustomPlot";

// One row of the dispatch table. `make` is called only after `component_test` has passed, and
// `draws` decides whether the action counts as a figure and receives a PNG target.
struct Action {
    bool requested;
    const char* name;  // for PNG file names
    std::function<bool()> component_test;
    const char* message;
    std::function<std::unique_ptr<AudioAnalysis>()> make;
    bool draws;
};

// With several figures, "out.png" and the name "hist" give "out-hist.png" in the same folder; a
// single figure keeps the path as given.
std::filesystem::path png_for(const std::filesystem::path& png, const char* name, bool several) {
    if (!several) return png;
    std::filesystem::path out = png;
    out.replace_filename(png.stem().string() + "-" + name + png.extension().string());
    return out;
}

}  // namespace

bool test_plot_modules(const std::string& fun_name) { return test_lib(plot_backend() != nullptr, kPlotLib, fun_name); }

bool test_hist_modules() { return test_plot_modules("histogram"); }

bool test_compress_modules() { return true; }

// Names the same seven options as the table in run_analysis_actions; an option added to one must
// be added to the other.
bool analysis_requested(const OvraOptions& o) {
    return o.compress || o.spectrogram || o.plot_track || o.plot_track_dst || o.histogram || o.lev_histogram ||
           o.dynamic_vivacity;
}

std::optional<int> run_analysis_actions(const OvraOptions& o, const std::string& path_name,
                                        const std::optional<std::filesystem::path>& png) {
    // Row order is running order. The compressor's closure holds `o` by reference, which is sound
    // because the table lives only for this call.
    const std::vector<Action> actions = {
        {o.compress.has_value(), "compress", test_compress_modules, "Start compressor:",
         [&o] {
             auto a = std::make_unique<AudioCompressor>();
             a->setCompressionModality(*o.compress);
             return std::unique_ptr<AudioAnalysis>(std::move(a));
         },
         false},
        {o.spectrogram, "spectrogram", [] { return test_plot_modules("Spectrogram"); }, "Start spectrogram:",
         [] { return std::make_unique<AudioSpectrogram>(); }, true},
        {o.plot_track, "plot_track", [] { return test_plot_modules("Plot track"); }, "Start Plot Track:",
         [] { return std::make_unique<AudioPlotTrack>(); }, true},
        {o.plot_track_dst, "plot_track_dst", [] { return test_plot_modules("Plot track dst"); },
         "Start Plot Track:", [] { return std::make_unique<AudioPlotTrackDistribution>(); }, true},
        {o.histogram, "hist", test_hist_modules, "Start histogram:",
         [] { return std::make_unique<AudioDrHistogram>(); }, true},
        {o.lev_histogram, "lev_hist", test_hist_modules, "Start level histogram:",
         [] { return std::make_unique<AudioLevelHistogram>(); }, true},
        {o.dynamic_vivacity, "dyn_vivacity", test_hist_modules, "Start Dynamic vivacity:",
         [] { return std::make_unique<AudioDynVivacity>(); }, true},
    };
    int figures = 0;
    // Counted before anything runs, because the first file name already depends on whether more
    // figures follow. --compress draws nothing, so together with one histogram it gives 1 and the
    // PNG name stays unchanged.
    for (const Action& a : actions) figures += a.requested && a.draws ? 1 : 0;
    bool any = false;
    for (const Action& a : actions) {
        if (!a.requested) continue;
        any = true;
        if (!a.component_test()) return 1;
        print_msg(a.message);
        std::unique_ptr<AudioAnalysis> action = a.make();
        // Without `png` the action keeps its default target.
        if (png && a.draws) action->set_plot_target(PlotTarget{png_for(*png, a.name, figures > 1)});
        bool done = false;
        std::string why;
        try {
            done = action->compute_track(path_name);
        } catch (const std::exception& e) {
            why = e.what();
            // The exception's text may carry control characters from the file, so it goes through
            // terminal_text before reaching the terminal.
            print_err(common::terminal_text(why));
        }
        if (!done) {
            // An undecodable file is a failure of the run, not a silent
            // success; the line says why, as a scan's does.
            if (why.empty()) why = action->getAudioTrack().error;
            // The reason is the exception's text if there was one, otherwise the error kept by the
            // track, as after a failed open.
            print_msg(fail_line(path_name, why));
            return 1;
        }
    }
    // Lets the caller tell "nothing was asked" from 0, "all ran".
    if (!any) return std::nullopt;
    return 0;
}

std::optional<int> run_analysis_opt(const OvraOptions& options, const std::string& path_name) {
    std::optional<std::filesystem::path> png;
    // Fixes a relative path against the current directory before any action runs.
    if (options.plot_png) png = std::filesystem::absolute(*options.plot_png);
    return run_analysis_actions(options, path_name, png);
}

}  // namespace redudedid
