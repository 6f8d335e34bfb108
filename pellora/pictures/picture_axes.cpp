/*
 * Converts between picture pixels, hertz and seconds, and chooses which values get a label. The
 * functions share no state: a view asks for a mapping, asks for ticks that fit the pixels it has,
 * and places each tick through the mapping. Input that gives no usable scale yields an empty
 * result or 0, so callers must check the optional mappings before use.
 */
#include "pellora/pictures/picture_axes.h"

#include <array>
#include <cmath>
#include <cstdio>

namespace pellora {

double spectrogram_row_hz(double row, int height, double rate) {
    if (height <= 1) return 0;
    // Stretches the picture's rows over the kept bins, end to end: with 1024 rows, row 0 is bin
    // 2047 and row 1023 is bin 0, which is 0 Hz.
    const double y = row * (kSpectrogramRows - 1) / (height - 1);
    return (kSpectrogramRows - 1 - y) * rate / kSpectrogramSegment;
}

// The inverse of spectrogram_row_hz. Nothing is clamped: a frequency above the top bin gives a
// negative row.
double spectrogram_hz_row(double hz, int height, double rate) {
    if (height <= 1) return 0;
    return (kSpectrogramRows - 1 - hz / (rate / kSpectrogramSegment)) * (height - 1) / (kSpectrogramRows - 1);
}

std::optional<TimeMapping> spectrogram_time(double duration, int width, double rate) {
    if (!(duration > 0) || width <= 1) return std::nullopt;
    const double samples = std::floor(duration * rate);
    // Segments: ⌊(N − hop) ÷ hop⌋, segment k centred on sample hop·k + hop.
    const double segments = std::floor((samples - kSpectrogramHop) / kSpectrogramHop);
    // A single segment would make the time per column 0, and TimeMapping::column() divides by it.
    if (segments < 2) return std::nullopt;
    TimeMapping m;
    m.first_s = kSpectrogramHop / rate;
    // Ten seconds at 44100 Hz give 214 segments; over 1000 columns that is 213 / 999 of a hop,
    // about 9.9 ms per column.
    m.per_column_s = (segments - 1) / (width - 1) * kSpectrogramHop / rate;
    return m;
}

std::optional<TimeMapping> waveform_time(double duration, int width) {
    if (!(duration > 0) || width <= 0) return std::nullopt;
    const double samples = std::floor(duration * kWaveformRate);
    if (samples < width) return std::nullopt;
    TimeMapping m;
    // Whole samples per column: 80,500 samples over 1000 columns give 80 each, so 10 ms, and the
    // last 500 samples fall outside the mapping.
    m.per_column_s = std::max(1.0, std::floor(samples / width)) / kWaveformRate;
    return m;
}

namespace {

std::vector<double> ticks(double from, double to, double step) {
    std::vector<double> out;
    if (!(step > 0) || to < from) return out;
    // Starts at the first multiple of the step inside the range: 7 to 31 by 10 gives 10, 20, 30.
    // The small tolerances keep a tick that rounding pushes just past either end.
    for (double v = std::ceil(from / step - 1e-9) * step; v <= to + 1e-9; v += step) out.push_back(v);
    return out;
}

// The smallest of `steps`, else the largest, that keeps labels `min_gap_px` apart.
template <size_t N>
double pick_step(const std::array<double, N>& steps, double range, double span_px, double min_gap_px) {
    // The steps must be in ascending order. For 22,050 Hz on 200 px with a 16 px gap, 1000 gives 9
    // px and 2000 gives 18 px, so 2000 is taken.
    for (double step : steps)
        if (step / range * span_px >= min_gap_px) return step;
    return steps.back();
}

}  // namespace

std::vector<double> frequency_ticks_hz(double top_hz, double span_px, double min_gap_px) {
    static constexpr std::array<double, 6> steps{1000, 2000, 5000, 10000, 20000, 50000};
    if (!(top_hz > 0) || !(span_px > 0)) return {};
    return ticks(0, top_hz, pick_step(steps, top_hz, span_px, min_gap_px));
}

std::vector<double> time_ticks_s(double from_s, double to_s, double span_px, double min_gap_px) {
    static constexpr std::array<double, 16> steps{0.1, 0.2, 0.5, 1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600};
    const double range = to_s - from_s;
    if (!(range > 0) || !(span_px > 0)) return {};
    return ticks(from_s, to_s, pick_step(steps, range, span_px, min_gap_px));
}

std::vector<double> legend_levels_db(double low_db, double high_db, double span_px, double min_gap_px) {
    if (!(high_db > low_db)) return {high_db};
    std::vector<double> out{high_db};
    // Half the sum, rounded to a multiple of 10: for -95 and -32 the middle is -63.5 and the label
    // -60.
    const double middle = std::round((low_db + high_db) / 20) * 10;
    const double from_top = legend_level_px(middle, low_db, high_db, span_px);
    if (from_top >= min_gap_px && span_px - from_top >= min_gap_px) out.push_back(middle);
    out.push_back(low_db);
    return out;
}

double legend_level_px(double level_db, double low_db, double high_db, double span_px) {
    if (!(high_db > low_db)) return 0;
    return (high_db - level_db) / (high_db - low_db) * span_px;
}

std::string clock_text(double seconds, bool tenths) {
    if (seconds < 0) seconds = 0;
    // Rounded once, before splitting into minutes and seconds, so 59.96 s reads "1:00.0" and not
    // "0:60.0".
    const long long tenth_total = std::llround(seconds * 10);
    const long long whole = tenths ? tenth_total / 10 : std::llround(seconds);
    const long long h = whole / 3600, m = (whole / 60) % 60, s = whole % 60;
    char buf[32];
    if (h > 0)
        std::snprintf(buf, sizeof buf, "%lld:%02lld:%02lld", h, m, s);
    else
        std::snprintf(buf, sizeof buf, "%lld:%02lld", m, s);
    std::string out = buf;
    if (tenths) out += "." + std::to_string(tenth_total % 10);
    return out;
}

std::string approx_khz_text(int hz) {
    // Whole kHz, or one decimal when the half matters: 17.5 kHz.
    const long long tenths = std::llround(hz / 100.0);
    std::string number = std::to_string(tenths / 10);
    if (tenths % 10 != 0) number += "." + std::to_string(tenths % 10);
    return "≈ " + number + " kHz";
}

std::optional<int> marked_cutoff_hz(const std::optional<lookup::Provenance>& provenance,
                                    std::optional<long long> rate_hz) {
    if (!provenance) return std::nullopt;
    // A known lossy cut-off wins over the bandwidth and skips the Nyquist comparison below.
    if (provenance->lossy_cutoff_hz && *provenance->lossy_cutoff_hz > 0) return provenance->lossy_cutoff_hz;
    const int bandwidth = provenance->bandwidth_hz;
    if (bandwidth <= 0) return std::nullopt;
    // At 96,000 Hz the limit is 40,800 Hz: a bandwidth of 22,000 is marked, one of 45,000 is not.
    if (rate_hz && *rate_hz > 0) {
        // "Well below" Nyquist: a brick wall or an early end of the content,
        // not the usual anti-alias roll-off in the last few kHz.
        if (bandwidth < 0.85 * (static_cast<double>(*rate_hz) / 2)) return bandwidth;
        return std::nullopt;
    }
    if (provenance->upsampled_from_hz) return bandwidth;
    return std::nullopt;
}

}  // namespace pellora
