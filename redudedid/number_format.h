// Number texts as the meter prints them.
#pragma once

#include <string>

namespace redudedid {

// Fixed notation with `decimals` digits, exact halves to even ("%.2f");
// infinities read "inf"/"-inf" and NaN reads "nan".
std::string format_fixed(double v, int decimals);

// The shortest text that reads back as the same double, with a decimal point
// when it is written without an exponent: 245.626122, 180.0, 1e+16.
std::string format_shortest(double v);

}  // namespace redudedid
