// Where the pipeline's pictures put frequency and time, so that axes can be
// drawn around them. The pictures are made by lookup/measuring/images_*.cpp:
//
// - spectrogram: the file mixed to mono and resampled to 44.1 kHz, cut into
//   4096-sample segments every 2048 samples; picture row 0 shows the highest
//   kept bin (2047 × 44100 / 4096 ≈ 22.04 kHz), the last row 0 Hz, rows and
//   columns read the bins and segments with corner-aligned interpolation.
//   Colours are the level in dB, linear between the 5th and the 99.5th
//   percentile of that file's levels; the record gives those two levels
//   (`spectrogram_db_range`). A level is 10·log10 of the power spectral
//   density with samples in full-scale units, per Hz: dB re full scale²/Hz
//   ("dB/Hz" on the legend), so a full-scale sine peaks near -15 dB/Hz.
//   A stream faster than 48 kHz has a second spectrogram made the same way
//   at its own rate (DSD: 192 kHz), reaching half that rate.
// - waveform: mono at 8000 Hz, column x holding samples x·b … (x+1)·b − 1
//   with b = max(1, ⌊N ÷ width⌋); the rest of the file is not drawn.
//
// Positions here are in the picture's own pixels (fractional, 0 = the
// first row's or column's centre); the views scale them to the screen.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "lookup/provenance/provenance.h"

namespace pellora {

inline constexpr double kSpectrogramRate = 44100.0;
inline constexpr int kSpectrogramSegment = 4096;
inline constexpr int kSpectrogramHop = 2048;
inline constexpr int kSpectrogramRows = kSpectrogramSegment / 2;  // bins 0 … 2047 kept
inline constexpr double kSpectrogramBinHz = kSpectrogramRate / kSpectrogramSegment;
inline constexpr double kSpectrogramTopHz = (kSpectrogramRows - 1) * kSpectrogramBinHz;
inline constexpr double kWaveformRate = 8000.0;

// Frequency shown by picture row `row` of a spectrogram `height` rows tall
// drawn from samples at `rate` Hz (the whole-band picture of a faster
// stream: its own rate), and the (fractional) row that shows `hz`.
double spectrogram_row_hz(double row, int height, double rate = kSpectrogramRate);
double spectrogram_hz_row(double hz, int height, double rate = kSpectrogramRate);
// The frequency of a spectrogram's top row: its highest kept bin.
inline double spectrogram_top_hz(double rate = kSpectrogramRate) {
    return (kSpectrogramRows - 1) * rate / kSpectrogramSegment;
}

// Time mapping of a picture `width` columns wide made from a file of
// `duration` seconds: the time at a (fractional) column and back.
// Empty when the picture's columns do not spread over time (too short a
// file, one column).
struct TimeMapping {
    double first_s = 0;   // time at column 0
    double per_column_s = 0;
    double at(double column) const { return first_s + column * per_column_s; }
    double column(double seconds) const { return (seconds - first_s) / per_column_s; }
};
std::optional<TimeMapping> spectrogram_time(double duration, int width, double rate = kSpectrogramRate);
// For the waveform, column x's left edge is x·b samples; the mapping gives
// edges (column 0 at 0 s).
std::optional<TimeMapping> waveform_time(double duration, int width);

// Evenly spaced label values over [from, to] at a "round" step (1, 2, 5 ×
// power of ten, or for times also 15 s, 30 s, minutes) at least
// `min_gap` apart when `span_px` pixels show the whole range.
std::vector<double> frequency_ticks_hz(double top_hz, double span_px, double min_gap_px);
std::vector<double> time_ticks_s(double from_s, double to_s, double span_px, double min_gap_px);

// Levels worth a label on the spectrogram's colour legend, top first, for
// colours running from `low_db` (bottom) to `high_db` (top) on a bar
// `span_px` tall: both ends, and between them the multiple of 10 dB nearest
// the middle when it stays `min_gap_px` away from both.
std::vector<double> legend_levels_db(double low_db, double high_db, double span_px, double min_gap_px);
// Where a level sits on such a bar: 0 at the top end, `span_px` at the bottom.
double legend_level_px(double level_db, double low_db, double high_db, double span_px);

// "m:ss" ("1:05:09" past an hour; "0:02.5" for steps under a second).
std::string clock_text(double seconds, bool tenths = false);
// "≈ 16 kHz", "≈ 17.5 kHz".
std::string approx_khz_text(int hz);

// The frequency worth marking on the spectrogram: a lossy encoder's cut-off,
// else a real bandwidth well below the stream's Nyquist frequency (or, for
// a stream whose rate is not a number of Hz, one judged upsampled).
std::optional<int> marked_cutoff_hz(const std::optional<lookup::Provenance>& provenance,
                                    std::optional<long long> rate_hz);

}  // namespace pellora
