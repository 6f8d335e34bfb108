// The colour maps of the meter's images, as pure functions of a level in 0..1
// and as QCustomPlot gradients built from them.
#pragma once

#include <QColor>

#include <qcustomplot.h>

namespace redudedid::plot {

// Black through red and yellow to white.
QColor hot(double level);
// Black through blue, purple and orange to white.
QColor gnuplot2(double level);

QCPColorGradient hot_gradient();
QCPColorGradient gnuplot2_gradient();

}  // namespace redudedid::plot
