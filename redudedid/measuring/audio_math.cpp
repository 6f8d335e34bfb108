/*
 * Extends the level formulas from single values and views to whole vectors and to SampleMatrix,
 * whose visit passes on the matrix in its stored precision. It also fingerprints tracks with
 * SHA-1, either from a finished matrix or from frames as they arrive. For single-precision samples
 * both ways must pick the same rows and feed the same bytes, or one track would get two digests.
 */
#include "redudedid/measuring/audio_math.h"

#include <bit>
#include <cstring>

#include "redudedid/measuring/sha1.h"

namespace redudedid {

std::vector<double> decibel_u(const std::vector<double>& y, double ref) {
    std::vector<double> out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) out[i] = decibel_u(y[i], ref);
    return out;
}

std::vector<double> decibel_p(const std::vector<double>& y, double ref) {
    std::vector<double> out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) out[i] = decibel_p(y[i], ref);
    return out;
}

std::vector<double> dr_rms(const SampleMatrix& y) {
    return y.visit([](const auto& m) { return dr_rms(MatrixView(m)); });
}

std::vector<double> u_rms(const SampleMatrix& y) {
    return y.visit([](const auto& m) { return u_rms(MatrixView(m)); });
}

double dr_rms(const std::vector<double>& y) {
    // The vector is viewed as a matrix of one column, so the result has exactly one element.
    return dr_rms(MatrixView<double>(y.data(), y.size(), 1))[0];
}

double u_rms(const std::vector<double>& y) {
    return u_rms(MatrixView<double>(y.data(), y.size(), 1))[0];
}

std::vector<double> normalize(const std::vector<double>& y, double ml) {
    double top = 0;
    for (double v : y) top = std::max(top, std::fabs(v));
    // Expects at least one non-zero value, since k is the reciprocal of the peak. With a peak of
    // 0.5 and ml 0.9, k is 2 and a sample of 0.25 becomes 0.45.
    const double k = 1.0 / top;
    std::vector<double> out(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) out[i] = y[i] * k * ml;
    return out;
}

SampleMatrix normalize(const SampleMatrix& y, double ml) {
    return y.visit([ml](const auto& m) {
        using T = typename std::decay_t<decltype(m.data)>::value_type;
        double top = 0;
        for (T v : m.data) top = std::max(top, static_cast<double>(std::fabs(v)));
        // The factor is rounded to the matrix's own type, so a float matrix is scaled in float
        // arithmetic.
        const T k = static_cast<T>(1.0 / top);
        auto out = m;
        for (T& v : out.data) v = v * k * static_cast<T>(ml);
        return SampleMatrix(std::move(out));
    });
}

namespace {

template <typename T>
void hash_rows(Sha1& h, const Matrix<T>& m, std::size_t step, int ext_code) {
    static_assert(std::endian::native == std::endian::little, "fingerprints hash little-endian bytes");
    // The addition is done in the precision of T; adding in double and rounding later could change
    // the hashed bytes.
    const T add = static_cast<T>(ext_code);
    std::vector<T> buf;
    buf.reserve(8192);
    for (std::size_t r = 0; r < m.rows; r += step) {
        for (std::size_t c = 0; c < m.cols; ++c) buf.push_back(static_cast<T>(m(r, c) + add));
        // Values go to the hash in batches; where the batches are cut does not affect a SHA-1
        // digest.
        if (buf.size() >= 8000) {
            h.update(buf.data(), buf.size() * sizeof(T));
            buf.clear();
        }
    }
    h.update(buf.data(), buf.size() * sizeof(T));
}

}  // namespace

struct TrackFingerprint::Every100 {
    Sha1 h;
};

TrackFingerprint::TrackFingerprint(std::size_t channels, int ext_code)
    : C_(channels), add_(static_cast<float>(ext_code)), every100_(std::make_unique<Every100>()) {}

// Defined here because the unique_ptr needs the complete Every100 to delete it.
TrackFingerprint::~TrackFingerprint() = default;

void TrackFingerprint::add(const float* frames, std::size_t rows) {
    constexpr std::size_t kShort = 88200;
    for (std::size_t r = 0; r < rows; ++r, ++rows_) {
        const float* row = frames + r * C_;
        if (rows_ <= kShort)  // one row more than a short track has: enough to know it is not one
            for (std::size_t c = 0; c < C_; ++c) head_.push_back(static_cast<float>(row[c] + add_));
        // rows_ counts across calls, so the chosen rows do not depend on how the frames were split
        // between calls.
        if (rows_ % 100 == 0) {
            for (std::size_t c = 0; c < C_; ++c) pending_.push_back(static_cast<float>(row[c] + add_));
            if (pending_.size() >= 8000) {
                every100_->h.update(pending_.data(), pending_.size() * sizeof(float));
                pending_.clear();
            }
        }
    }
}

std::string TrackFingerprint::hexdigest() {
    Sha1 h;
    // The limit must match sha1_track_v1: 88200 rows still count as a short track.
    if (rows_ <= 88200) {
        h.update(head_.data(), head_.size() * sizeof(float));
        return h.hexdigest();
    }
    // Feeds the rows left over from the last batch, without which the digest would miss the end of
    // the track.
    every100_->h.update(pending_.data(), pending_.size() * sizeof(float));
    return every100_->h.hexdigest();
}

std::string sha1_track_v1(const SampleMatrix& y, int ext_code) {
    Sha1 h;
    // 88200 rows are all hashed; 88201 rows give rows 0, 100 and so on to 88200, which is 883
    // rows.
    const std::size_t step = y.rows() <= 88200 ? 1 : 100;
    y.visit([&](const auto& m) { hash_rows(h, m, step, ext_code); });
    return h.hexdigest();
}

}  // namespace redudedid
