// Number texts as the meter prints them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace redudedid {

// Fixed notation with `decimals` digits, exact halves to even ("%.2f");
// infinities read "inf"/"-inf" and NaN reads "nan".
std::string format_fixed(double v, int decimals);

// The shortest text that reads back as the same double, with a decimal point
// when it is written without an exponent: 245.626122, 180.0, 1e+16.
std::string format_shortest(double v);

// The whole number at the start of `text`, read as std::stoll reads it:
// leading white space and one sign are allowed, anything after the digits is
// ignored. Nothing when there are no digits or the value does not fit.
std::optional<long long> leading_integer(std::string_view text);

}  // namespace redudedid
