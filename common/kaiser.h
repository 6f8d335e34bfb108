// The Kaiser window's building block, shared by the filters and windows
// that are shaped with it (the true peak's interpolator, the codecs' KBD
// window).
#pragma once

namespace common {

// The modified Bessel function of the first kind, order 0, by its series
// (converges for every argument a window needs).
inline double bessel_i0(double x) {
    double sum = 1, term = 1;
    for (int k = 1; k < 60; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
        if (term < sum * 1e-17) break;
    }
    return sum;
}

}  // namespace common
