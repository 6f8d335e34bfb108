#include "lookup/measuring/loudness.h"

#include <algorithm>
#include <cstdlib>

namespace lookup {

namespace dec = redudedid::decoding;

// framelog=verbose: the frame lines stay below the log level (the quieter
// spelling is refused by some FFmpeg releases). metadata=1 puts the running
// figures on every output frame; the last frame's are the whole file's.
const char* const kLoudnessFilters = "ebur128=peak=none:framelog=verbose:metadata=1";
const char* const kTruePeakFilters = "aformat=sample_fmts=dbl,aresample=192000,aformat=sample_fmts=dbl";

LoudnessTexts LoudnessMeter::texts() const {
    LoudnessTexts t;
    t.lufs = loudness_.value(0);
    t.lra = loudness_.value(1);
    t.sample_peak = loudness_.levels().peak_level();
    t.rms = loudness_.levels().rms_level();
    t.true_peak = true_peak_.levels().peak_level();
    return t;
}

LoudnessInfo loudness_of(const LoudnessTexts& texts, int stream_rate) {
    LoudnessInfo info;
    // A figure that is missing stays empty; one that is there but not a
    // finite number ends the reading.
    auto read = [](const std::optional<std::string>& text, std::optional<double>& out) {
        if (!text) return true;
        out = round_decimal_1(*text);
        return out.has_value();
    };
    if (texts.lra) info.lra = round_decimal_1(*texts.lra);
    if (!read(texts.lufs, info.lufs)) return info;
    if (!read(texts.true_peak, info.true_peak)) return info;
    std::optional<double> sample_peak;
    if (!read(texts.sample_peak, sample_peak)) return info;
    // The true-peak path resamples to 192 kHz: at that rate and above it
    // no longer oversamples and can miss peaks the samples themselves show.
    if (stream_rate >= kTruePeakRate && info.true_peak && sample_peak)
        info.true_peak = std::max(*info.true_peak, *sample_peak);
    info.peak_dbfs = sample_peak;
    read(texts.rms, info.rms_db);
    return info;
}

LoudnessInfo analyze_loudness(const std::string& path) {
    dec::Decoder decoder(path);
    LoudnessMeter meter(decoder.facts().sample_rate);
    dec::Branch loudness{kLoudnessFilters, dec::SampleType::f64, true, &meter.loudness_sink()};
    dec::Branch true_peak{kTruePeakFilters, dec::SampleType::f64, false, &meter.true_peak_sink()};
    dec::RunOptions options;
    options.branch_threads = true;  // the two branches side by side
    decoder.run({loudness, true_peak}, options);
    return meter.result();
}

std::optional<double> round_decimal_1(std::string_view text) {
    std::string_view t = text;
    bool negative = false;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        negative = t[0] == '-';
        t.remove_prefix(1);
    }
    size_t dot = t.find('.');
    std::string_view whole = t.substr(0, dot);
    std::string_view frac = dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1);
    auto all_digits = [](std::string_view s) {
        for (char c : s)
            if (c < '0' || c > '9') return false;
        return true;
    };
    if (!all_digits(whole) || !all_digits(frac) || whole.size() + frac.size() == 0) return std::nullopt;
    while (whole.size() > 1 && whole[0] == '0') whole.remove_prefix(1);
    if (whole.size() > 15) return std::nullopt;  // not a level in dB

    long long tenths = 0;
    for (char c : whole) tenths = tenths * 10 + (c - '0');
    tenths = tenths * 10 + (frac.empty() ? 0 : frac[0] - '0');
    std::string_view rest = frac.size() > 1 ? frac.substr(1) : std::string_view();
    if (!rest.empty()) {
        bool beyond_half = false;
        for (size_t i = 1; i < rest.size(); ++i)
            if (rest[i] != '0') beyond_half = true;
        if (rest[0] > '5' || (rest[0] == '5' && beyond_half) || (rest[0] == '5' && tenths % 2 == 1)) ++tenths;
    }
    std::string exact = std::to_string(tenths / 10) + "." + std::to_string(tenths % 10);
    double value = std::strtod(exact.c_str(), nullptr);
    return negative ? -value : value;
}

}  // namespace lookup
