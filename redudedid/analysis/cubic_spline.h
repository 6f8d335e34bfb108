// Interpolating cubic spline, twice continuously differentiable, with
// not-a-knot ends: the first two and the last two pieces are each one cubic
// (the third derivative is continuous at the second and the second-last knot).
#pragma once

#include <cstddef>
#include <vector>

namespace redudedid {

class CubicSpline {
public:
    // `x` strictly increasing, same length as `y`, at least two points.
    // Two points give the straight line, three the parabola through them.
    CubicSpline(std::vector<double> x, std::vector<double> y);

    // Value at `t`; outside the knots the end pieces are extended.
    double operator()(double t) const;

    // Derivative of the given order (0..3) at `t`.
    double derivative(double t, int order) const;

    // Second derivatives at the knots.
    const std::vector<double>& second_derivatives() const { return m_; }

private:
    std::size_t piece(double t) const;
    void make_pieces();

    std::vector<double> x_;
    std::vector<double> y_;
    std::vector<double> m_;  // second derivative at each knot
    // Piece i: y_i + b_i·u + c_i·u² + d_i·u³ with u = t − x_i (exact at its left knot).
    std::vector<double> b_, c_, d_;
};

}  // namespace redudedid
