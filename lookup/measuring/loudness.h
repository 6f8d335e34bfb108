// Loudness figures of one file from the decoding pass: the EBU R128 meter
// (integrated loudness, loudness range), the sample peak and RMS of the
// whole file, and the true peak.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lookup/measuring/sample_levels.h"
#include "redudedid/decoding/decoder.h"

namespace lookup {

struct LoudnessInfo {
    std::optional<double> peak_dbfs;  // highest sample peak, dBFS
    std::optional<double> rms_db;     // RMS over the whole file, dB
    std::optional<double> lufs;       // integrated loudness
    std::optional<double> true_peak;  // dBFS
    std::optional<double> lra;        // loudness range, LU
};

// The two branches of the loudness, both fed the native stream as doubles.
//  - kLoudnessFilters: ebur128 (integrated loudness, loudness range); the
//    sink takes the sample peak and the RMS over the whole file from the
//    samples the filter passes through (sample_levels.h).
//  - kTruePeakFilters: the ebur128 true-peak path made visible: the samples
//    as doubles resampled to 192 kHz with the resampler's default settings,
//    whose largest magnitude is the true peak. ebur128 reports it only as a
//    linear figure with three decimals, too coarse for quiet files.
// Each branch can run on a thread of its own.
extern const char* const kLoudnessFilters;
extern const char* const kTruePeakFilters;

// Rate from which the true-peak path no longer oversamples (it resamples
// to 192 kHz), so that the sample peak bounds it from below.
inline constexpr int kTruePeakRate = 192000;

// The figures as texts, before rounding: the filter's metadata values and
// the levels printed as the statistics filter prints them.
struct LoudnessTexts {
    std::optional<std::string> lufs;         // "lavfi.r128.I"
    std::optional<std::string> lra;          // "lavfi.r128.LRA"
    std::optional<std::string> true_peak;    // dB of the 192 kHz path's largest magnitude
    std::optional<std::string> sample_peak;  // dB of the largest sample
    std::optional<std::string> rms;          // dB of the RMS over the whole file
};

// The four figures, rounded to one decimal. As the summary of the filters
// was read before: lufs, true peak, sample peak, RMS in this order, a figure
// that is not a finite number (silence: -inf) ends the reading there. At
// 192 kHz and above (`stream_rate`) the true peak is at least the sample
// peak. The loudness range, rounded alike, is read on its own.
LoudnessInfo loudness_of(const LoudnessTexts& texts, int stream_rate);

// Collects the figures of both branches; read `result()` after the pass.
class LoudnessMeter {
public:
    explicit LoudnessMeter(int stream_rate) : stream_rate_(stream_rate) {}
    redudedid::decoding::SampleSink& loudness_sink() { return loudness_; }
    redudedid::decoding::SampleSink& true_peak_sink() { return true_peak_; }
    LoudnessTexts texts() const;
    LoudnessInfo result() const { return loudness_of(texts(), stream_rate_); }

private:
    int stream_rate_;
    LevelSink loudness_{{"lavfi.r128.I", "lavfi.r128.LRA"}};
    LevelSink true_peak_{{}, false};
};

// Decodes the file once for the loudness alone. Throws
// redudedid::decoding::DecodeError when it cannot be decoded.
LoudnessInfo analyze_loudness(const std::string& path);

// A decimal text rounded to one decimal place, exact halves to the even
// digit ("-0.25" -> -0.2, "-14.26" -> -14.3); empty when not a number.
std::optional<double> round_decimal_1(std::string_view text);

}  // namespace lookup
