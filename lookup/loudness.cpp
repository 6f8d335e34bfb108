#include "lookup/loudness.h"

#include <cstdlib>

#include "lookup/media_tools.h"
#include "lookup/pattern.h"
#include "lookup/settings.h"
#include "redudedid/process.h"

namespace lookup {

// framelog=verbose: the quieter spelling is refused by some FFmpeg releases,
// which then fail the whole graph; verbose frame lines stay below the
// default log level anyway.
const char* const kLoudnessGraph =
    "asplit[a][b];[a]ebur128=peak=true:framelog=verbose[out1];[b]astats=metadata=1:reset=0[out2]";

namespace {

const Pattern& lufs_pattern() {
    static const Pattern p(R"(I:\s*([-\d.]+)\s*LUFS)");
    return p;
}
const Pattern& true_peak_pattern() {
    static const Pattern p(R"(True peak:\s*\n\s*Peak:\s*([-\d.]+)\s*dBFS)");
    return p;
}
const Pattern& loose_peak_pattern() {
    static const Pattern p(R"(Peak:\s*([-\d.]+)\s*dBFS)");
    return p;
}
const Pattern& sample_peak_pattern() {
    static const Pattern p(R"((?s)Overall.*?Peak level dB:\s*([-\d.]+))");
    return p;
}
const Pattern& rms_pattern() {
    static const Pattern p(R"((?s)Overall.*?RMS level dB:\s*([-\d.]+))");
    return p;
}

// The captured number of the first match: nullopt for no match, and a
// nested nullopt for a text that is not a number.
struct Figure {
    bool matched = false;
    std::optional<double> value;
};

Figure read_figure(const Pattern& pattern, std::string_view text) {
    auto m = pattern.search(text);
    if (!m) return {};
    return {true, round_decimal_1(m->group(1))};
}

}  // namespace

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

LoudnessInfo parse_loudness(std::string_view text) {
    LoudnessInfo info;
    // Some FFmpeg releases print a placeholder summary (I: -70.0 LUFS,
    // Peak: -inf dBFS) before the real one: the last summary holds the figures.
    std::string_view summary = text;
    if (size_t at = text.rfind("Summary:"); at != std::string_view::npos) summary = text.substr(at);

    Figure lufs = read_figure(lufs_pattern(), summary);
    if (lufs.matched && !lufs.value) return info;
    info.lufs = lufs.value;

    Figure peak = read_figure(true_peak_pattern(), summary);
    if (!peak.matched) peak = read_figure(loose_peak_pattern(), summary);
    if (peak.matched && !peak.value) return info;
    info.true_peak = peak.value;

    Figure sample_peak = read_figure(sample_peak_pattern(), text);
    if (sample_peak.matched && !sample_peak.value) return info;
    info.peak_dbfs = sample_peak.value;

    Figure rms = read_figure(rms_pattern(), text);
    if (rms.matched && !rms.value) return info;
    info.rms_db = rms.value;
    return info;
}

LoudnessInfo analyze_loudness(const std::string& path, const std::string& ffmpeg) {
    try {
        process::Options options;
        options.timeout = media_tools::kLoudnessTimeout;
        auto result = process::run(media_tools::loudness(ffmpeg, path), options);
        // A failed graph still prints a placeholder summary: only a clean run counts.
        if (!result.ok()) return {};
        return parse_loudness(result.err);
    } catch (...) {
        return {};
    }
}

LoudnessInfo analyze_loudness(const std::string& path) { return analyze_loudness(path, tools().ffmpeg); }

}  // namespace lookup
