// Small numeric helpers shared by the DR computation, the plots and the
// compressor. Matrix functions work column by column (one result per channel).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "redudedid/measuring/sample_matrix.h"

namespace redudedid {

inline constexpr double audio_min() { return 5.960464477539063e-08; }   // 2^-24
inline constexpr double audio_min16() { return 1.52587890625e-05; }     // 2^-16
inline double max_dynamic(int bit) { return 20.0 * std::log10(std::pow(2.0, bit)); }

// Nearest whole number, exact halves to the even one (12.5 -> 12, 13.5 -> 14).
inline double round_half_even(double v) { return std::nearbyint(v); }

inline double decibel_u(double y, double ref = 1.0) { return 20.0 * std::log10(y / ref); }
inline double decibel_p(double y, double ref = 1.0) { return 10.0 * std::log10(y / ref); }
std::vector<double> decibel_u(const std::vector<double>& y, double ref = 1.0);
std::vector<double> decibel_p(const std::vector<double>& y, double ref = 1.0);

// Per column sum of squares, accumulated in double precision.
template <typename T>
std::vector<double> sum_squares(MatrixView<T> y) {
    std::vector<double> acc(y.cols, 0.0);
    for (std::size_t r = 0; r < y.rows; ++r) {
        const T* row = y.data + r * y.cols;
        for (std::size_t c = 0; c < y.cols; ++c) {
            const double v = row[c];
            acc[c] += v * v;
        }
    }
    return acc;
}

// Per column sqrt(2 * sum(y^2) / rows): a full-scale sine reads 1.0 (0 dB).
// A view without rows gives NaN, as 0/0 does.
template <typename T>
std::vector<double> dr_rms(MatrixView<T> y) {
    std::vector<double> s = sum_squares(y);
    for (double& v : s) v = std::sqrt(2.0 * v / static_cast<double>(y.rows));
    return s;
}

// Per column plain RMS: sqrt(sum(y^2) / rows).
template <typename T>
std::vector<double> u_rms(MatrixView<T> y) {
    std::vector<double> s = sum_squares(y);
    for (double& v : s) v = std::sqrt(v / static_cast<double>(y.rows));
    return s;
}

// Per column largest absolute value (0 for a view without rows).
template <typename T>
std::vector<double> abs_peak(MatrixView<T> y) {
    std::vector<double> peak(y.cols, 0.0);
    for (std::size_t r = 0; r < y.rows; ++r)
        for (std::size_t c = 0; c < y.cols; ++c)
            peak[c] = std::max(peak[c], static_cast<double>(std::fabs(y(r, c))));
    return peak;
}

std::vector<double> dr_rms(const SampleMatrix& y);
std::vector<double> u_rms(const SampleMatrix& y);
double dr_rms(const std::vector<double>& y);
double u_rms(const std::vector<double>& y);

// y * (1 / max|y|) * ml.
std::vector<double> normalize(const std::vector<double>& y, double ml = 1.0);
SampleMatrix normalize(const SampleMatrix& y, double ml = 1.0);

// Fingerprint of a track's samples: 40 lower-case hex digits. Hashes every
// frame up to 88200 frames, else every 100th frame from the first; ext_code
// (the file-type code) is added to each sample in the matrix's own precision,
// and the values are fed as raw little-endian IEEE-754 bytes, row by row.
std::string sha1_track_v1(const SampleMatrix& y, int ext_code = 0);

// sha1_track_v1 of single-precision frames that arrive in order, without
// holding the track: the first 88200 rows are kept (a track that short hashes
// every row), every 100th row is hashed as it comes (a longer one hashes those).
class TrackFingerprint {
public:
    TrackFingerprint(std::size_t channels, int ext_code);
    ~TrackFingerprint();
    void add(const float* frames, std::size_t rows);
    std::string hexdigest();  // once, after the last frames

private:
    struct Every100;
    std::size_t C_;
    float add_;
    std::size_t rows_ = 0;
    std::vector<float> head_;
    std::vector<float> pending_;
    std::unique_ptr<Every100> every100_;
};

}  // namespace redudedid
