/*
 * Turns doubles into text and reads whole numbers from the start of a text. Both formatters answer
 * NaN and infinities first, so the digit handling sees finite values only. The shortest form takes
 * its digits from std::to_chars, reads the exponent back through leading_integer, and places the
 * decimal point itself.
 */
#include "redudedid/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <limits>

namespace redudedid {

std::string format_fixed(double v, int decimals) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // A double can have 309 digits before the point; snprintf cuts whatever would run past the
    // buffer.
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

std::optional<long long> leading_integer(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || text[at] < '0' || text[at] > '9') return std::nullopt;
    // The digits are read as unsigned so that the lowest value, whose
    // magnitude has no positive counterpart, reads as stoll reads it.
    unsigned long long magnitude = 0;
    const auto [ptr, ec] = std::from_chars(text.data() + at, text.data() + text.size(), magnitude);
    (void)ptr;
    // Digits too large even for the unsigned type end here, before the signed range is checked.
    if (ec != std::errc()) return std::nullopt;
    constexpr auto kMax = static_cast<unsigned long long>(std::numeric_limits<long long>::max());
    if (!negative) {
        if (magnitude > kMax) return std::nullopt;
        return static_cast<long long>(magnitude);
    }
    if (magnitude > kMax + 1) return std::nullopt;
    // The lowest value is returned by name, since its magnitude cannot be held as a positive long
    // long and then negated.
    return magnitude == kMax + 1 ? std::numeric_limits<long long>::min() : -static_cast<long long>(magnitude);
}

std::string format_shortest(double v) {
    if (std::isnan(v)) return "nan";
    if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
    // Shortest round-trip digits in scientific form, then laid out with fixed
    // notation for exponents -5 < e < 16, scientific otherwise.
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    const auto epos = sci.find('e');
    std::string mant = sci.substr(0, epos);
    // The exponent text carries its sign, as in "+02" or "-05", which leading_integer accepts.
    const int exp = static_cast<int>(leading_integer(std::string_view(sci).substr(epos + 1)).value_or(0));
    std::string sign;
    if (!mant.empty() && mant[0] == '-') { sign = "-"; mant.erase(0, 1); }
    std::string digits;
    for (char c : mant) if (c != '.') digits += c;
    if (exp >= 16 || exp < -4) {
        std::string out = sign + digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char e[16];
        std::snprintf(e, sizeof e, "e%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        return out + e;
    }
    // 0.00123 arrives as digits 123 with exponent -3, so two zeros go between the point and the
    // digits.
    if (exp < 0) return sign + "0." + std::string(static_cast<std::size_t>(-exp - 1), '0') + digits;
    const std::size_t int_len = static_cast<std::size_t>(exp) + 1;
    // 180 arrives as digits 18 with exponent 2: three integer places, so one zero is added, then
    // ".0".
    if (digits.size() <= int_len) return sign + digits + std::string(int_len - digits.size(), '0') + ".0";
    return sign + digits.substr(0, int_len) + "." + digits.substr(int_len);
}

}  // namespace redudedid
