/*
 * Reads SQLite values by the type they hold, trying the alternatives in turn and ending with an
 * empty result when none fits.
 */
#include "redudedid/database/db_value.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace redudedid {

// The reference points into the row or at a shared null, so a found value lives only as long as
// the row.
const db_value& named_value(const db_named_row& row, std::string_view name) {
    static const db_value null_value{};
    for (const auto& [key, value] : row)
        if (key == name) return value;
    return null_value;
}

std::string db_value_text(const db_value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return std::to_string(*i);
    if (const auto* d = std::get_if<double>(&v)) {
        char buf[64];
        // Fifteen digits hide binary rounding: 0.1 + 0.2 reads as 0.3.
        std::snprintf(buf, sizeof buf, "%.15g", *d);
        return buf;
    }
    if (const auto* s = std::get_if<std::string>(&v)) return *s;
    return {};
}

std::optional<std::int64_t> db_value_int(const db_value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        if (!std::isfinite(*d)) return std::nullopt;
        return static_cast<std::int64_t>(std::trunc(*d));
    }
    if (const auto* s = std::get_if<std::string>(&v)) {
        std::int64_t out = 0;
        const char* first = s->data();
        const char* last = s->data() + s->size();
        if (first != last && *first == '+') ++first;
        // The whole text must be used up: "12" gives 12, but "12.5" gives nothing.
        auto [ptr, ec] = std::from_chars(first, last, out);
        if (ec == std::errc{} && ptr == last && first != last) return out;
    }
    return std::nullopt;
}

}  // namespace redudedid
