/*
 * Builds a piecewise cubic through given knots and evaluates it or its derivatives. The
 * constructor finds the second derivative at each knot, by a linear system when there are four or
 * more, and make_pieces turns these into coefficients, so m_ has to be filled before it runs.
 * Evaluation then only looks up a piece and computes its polynomial. Unusable knots throw from the
 * constructor.
 */
#include "redudedid/analysis/cubic_spline.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <utility>

namespace redudedid {

namespace {

// Solves the dense system a·m = b in place (Gaussian elimination with partial
// pivoting). The systems here have one row per knot, a few dozen at most.
std::vector<double> solve(std::vector<std::vector<double>> a, std::vector<double> b) {
    const std::size_t n = b.size();
    for (std::size_t col = 0; col < n; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < n; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        if (a[pivot][col] == 0.0) throw std::invalid_argument("CubicSpline: singular knot system");
        std::swap(a[pivot], a[col]);
        std::swap(b[pivot], b[col]);
        for (std::size_t r = col + 1; r < n; ++r) {
            const double f = a[r][col] / a[col][col];
            // Rows start with three non-zero entries each, so many need no elimination in a given
            // column.
            if (f == 0.0) continue;
            for (std::size_t c = col; c < n; ++c) a[r][c] -= f * a[col][c];
            b[r] -= f * b[col];
        }
    }
    std::vector<double> m(n);
    for (std::size_t i = n; i-- > 0;) {
        double s = b[i];
        for (std::size_t c = i + 1; c < n; ++c) s -= a[i][c] * m[c];
        m[i] = s / a[i][i];
    }
    return m;
}

}  // namespace

CubicSpline::CubicSpline(std::vector<double> x, std::vector<double> y)
    : x_(std::move(x)), y_(std::move(y)) {
    const std::size_t n = x_.size();
    if (n < 2 || y_.size() != n) throw std::invalid_argument("CubicSpline: need matching x and y of length >= 2");
    // Written as a negation so that NaN is rejected too; strict order keeps each h positive for
    // the divisions below.
    for (std::size_t i = 1; i < n; ++i)
        if (!(x_[i] > x_[i - 1])) throw std::invalid_argument("CubicSpline: x must be strictly increasing");

    std::vector<double> h(n - 1), d(n - 1);
    for (std::size_t i = 0; i + 1 < n; ++i) {
        h[i] = x_[i + 1] - x_[i];
        d[i] = (y_[i + 1] - y_[i]) / h[i];
    }
    if (n == 2) {
        m_.assign(2, 0.0);
        make_pieces();
        return;
    }
    // For the points (0,0), (1,1), (2,4) the slopes are 1 and 3, which gives a second derivative
    // of 2 at each knot, as x² has.
    if (n == 3) {
        // The two not-a-knot conditions coincide: one parabola through the three points.
        m_.assign(3, 2.0 * (d[1] - d[0]) / (h[0] + h[1]));
        make_pieces();
        return;
    }
    std::vector<std::vector<double>> a(n, std::vector<double>(n, 0.0));
    std::vector<double> b(n, 0.0);
    // Not-a-knot at the left: the third derivative is the same on pieces 0 and 1.
    a[0][0] = h[1];
    // This row is (m1 - m0) / h0 = (m2 - m1) / h1 multiplied out, so its right side stays 0.
    a[0][1] = -(h[0] + h[1]);
    a[0][2] = h[0];
    // Each inner row makes the slopes of the two pieces that meet at knot i agree.
    for (std::size_t i = 1; i + 1 < n; ++i) {
        a[i][i - 1] = h[i - 1];
        a[i][i] = 2.0 * (h[i - 1] + h[i]);
        a[i][i + 1] = h[i];
        b[i] = 6.0 * (d[i] - d[i - 1]);
    }
    // Not-a-knot at the right.
    a[n - 1][n - 3] = h[n - 2];
    a[n - 1][n - 2] = -(h[n - 3] + h[n - 2]);
    a[n - 1][n - 1] = h[n - 3];
    m_ = solve(std::move(a), std::move(b));
    make_pieces();
}

std::size_t CubicSpline::piece(double t) const {
    // Searching the inner knots alone keeps the result a valid piece. With knots 0, 1, 2, 3, t =
    // -5 gives piece 0, t = 1 gives 1, and t = 3 gives 2.
    const auto it = std::upper_bound(x_.begin() + 1, x_.end() - 1, t);
    return static_cast<std::size_t>(it - x_.begin()) - 1;
}

double CubicSpline::operator()(double t) const {
    const std::size_t i = piece(t);
    const double u = t - x_[i];
    return y_[i] + u * (b_[i] + u * (c_[i] + u * d_[i]));
}

double CubicSpline::derivative(double t, int order) const {
    const std::size_t i = piece(t);
    const double u = t - x_[i];
    switch (order) {
        case 0: return (*this)(t);
        case 1: return b_[i] + u * (2.0 * c_[i] + 3.0 * u * d_[i]);
        case 2: return 2.0 * c_[i] + 6.0 * u * d_[i];
        case 3: return 6.0 * d_[i];
        default: return 0.0;
    }
}

void CubicSpline::make_pieces() {
    const std::size_t pieces = x_.size() - 1;
    b_.resize(pieces);
    c_.resize(pieces);
    d_.resize(pieces);
    for (std::size_t i = 0; i < pieces; ++i) {
        const double h = x_[i + 1] - x_[i];
        // The chord's slope less the share due to bending, which makes the piece reach y at its
        // right knot.
        b_[i] = (y_[i + 1] - y_[i]) / h - h * (2.0 * m_[i] + m_[i + 1]) / 6.0;
        c_[i] = m_[i] / 2.0;
        d_[i] = (m_[i + 1] - m_[i]) / (6.0 * h);
    }
}

}  // namespace redudedid
