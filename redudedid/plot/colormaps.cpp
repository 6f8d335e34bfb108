/*
 * Computes colours from a level by piecewise-linear channel formulas, and samples those functions
 * at even steps to build QCustomPlot gradients. Levels outside 0..1 are clamped first, and channel
 * values are clamped again when the colour is made.
 */
#include "redudedid/plot/colormaps.h"

#include <algorithm>
#include <cmath>

namespace redudedid::plot {

namespace {

double clip(double v) { return std::clamp(v, 0.0, 1.0); }

// Piecewise-linear channel through (position, value) points.
double ramp(double x, std::initializer_list<std::pair<double, double>> points) {
    // Positions must ascend and the list must not be empty. Outside the points the end values
    // hold; halfway between (0.365079, 0) and (0.746032, 1) the result is 0.5.
    auto prev = *points.begin();
    if (x <= prev.first) return prev.second;
    for (const auto& p : points) {
        if (x <= p.first) return prev.second + (p.second - prev.second) * (x - prev.first) / (p.first - prev.first);
        prev = p;
    }
    return prev.second;
}

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(clip(r)), float(clip(g)), float(clip(b))); }

QCPColorGradient sampled(QColor (*map)(double)) {
    QMap<double, QColor> stops;
    constexpr int kStops = 64;
    // The inclusive bound gives 65 stops, so both 0 and 1 are sampled exactly.
    for (int i = 0; i <= kStops; ++i) {
        const double x = static_cast<double>(i) / kStops;
        stops.insert(x, map(x));
    }
    QCPColorGradient g;
    g.setColorStops(stops);
    g.setColorInterpolation(QCPColorGradient::ciRGB);
    g.setLevelCount(256);
    return g;
}

}  // namespace

QColor hot(double level) {
    const double x = clip(level);
    return rgb(ramp(x, {{0.0, 0.0416}, {0.365079, 1.0}, {1.0, 1.0}}),
               ramp(x, {{0.0, 0.0}, {0.365079, 0.0}, {0.746032, 1.0}, {1.0, 1.0}}),
               ramp(x, {{0.0, 0.0}, {0.746032, 0.0}, {1.0, 1.0}}));
}

QColor gnuplot2(double level) {
    const double x = clip(level);
    double b;
    // The pieces meet at their joints: blue is 1 at 0.25 and 0.42, 0 at 0.92, and back to 1 at
    // 1.0.
    if (x < 0.25) b = 4.0 * x;
    else if (x < 0.42) b = 1.0;
    else if (x < 0.92) b = -2.0 * x + 1.84;
    else b = x / 0.08 - 11.5;
    return rgb(x / 0.32 - 0.78125, 2.0 * x - 0.84, b);
}

QCPColorGradient hot_gradient() { return sampled(&hot); }
QCPColorGradient gnuplot2_gradient() { return sampled(&gnuplot2); }

}  // namespace redudedid::plot
