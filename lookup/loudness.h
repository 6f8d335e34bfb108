// Loudness figures of one file from a single ffmpeg pass (EBU R128 meter
// with true peak, next to the whole-file statistics filter).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace lookup {

struct LoudnessInfo {
    std::optional<double> peak_dbfs;  // highest sample peak, dBFS
    std::optional<double> rms_db;     // RMS over the whole file, dB
    std::optional<double> lufs;       // integrated loudness
    std::optional<double> true_peak;  // dBFS
};

// The filter graph given to ffmpeg's -filter_complex.
extern const char* const kLoudnessGraph;

// Runs ffmpeg over the whole file (120 s limit). Never throws; a run that
// cannot start, times out or exits with a non-zero status gives four empty
// figures.
LoudnessInfo analyze_loudness(const std::string& path);
LoudnessInfo analyze_loudness(const std::string& path, const std::string& ffmpeg);

// The pure part: ffmpeg's standard error to the figures. The R128 figures
// come from the last summary in the text (ffmpeg may print a placeholder
// summary first). Figures are read in the order lufs, true peak, sample peak,
// RMS; one whose text is not a number ends the reading there.
LoudnessInfo parse_loudness(std::string_view ffmpeg_stderr);

// A decimal text rounded to one decimal place, exact halves to the even
// digit ("-0.25" -> -0.2, "-14.26" -> -14.3); empty when not a number.
std::optional<double> round_decimal_1(std::string_view text);

}  // namespace lookup
