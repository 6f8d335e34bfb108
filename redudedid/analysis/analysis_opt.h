// The command line's dispatch of the analysis options (--compress,
// --spectrogram, --plot_track, --hist, ...): which actions run, in which
// order, after which component test. The actions themselves are in
// audio_analysis.h.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "redudedid/parse_args.h"

namespace redudedid {

// True when the plot backend is installed; otherwise writes
// "The {fun_name} function require the installation of ..." and answers false.
bool test_plot_modules(const std::string& fun_name);
bool test_hist_modules();
// The compressor is part of the meter: always true.
bool test_compress_modules();

// True when at least one analysis action is asked for.
bool analysis_requested(const OvraOptions& options);

// Runs the requested actions on `path_name` in their fixed order (compress,
// spectrogram, plot_track, plot_track_dst, hist, lev_hist, dyn_vivacity).
// Nothing when none was asked; 0 when they ran; 1 when a component is missing
// or the file could not be analysed ("- fail - " and the path on the message
// stream). With `png`, figures are saved there instead of shown; when several
// figures are asked for, each file name gets "-" and the action's name before
// its extension.
std::optional<int> run_analysis_actions(const OvraOptions& options, const std::string& path_name,
                                        const std::optional<std::filesystem::path>& png);

}  // namespace redudedid
