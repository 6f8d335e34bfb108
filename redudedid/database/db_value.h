// Values as they travel between the meter and SQLite.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace redudedid {

// SQLite's storage classes that the meter uses: NULL, INTEGER, REAL and TEXT.
// (A BLOB column is read as text.)
using db_value = std::variant<std::monostate, std::int64_t, double, std::string>;

// One result row as a sequence of column values.
using db_row = std::vector<db_value>;

// One result row as (column name, value) pairs in the order the SQL names them.
using db_named_row = std::vector<std::pair<std::string, db_value>>;

// The value of column `name` in a named row, or null when the row has none.
const db_value& named_value(const db_named_row& row, std::string_view name);

inline bool is_null(const db_value& v) { return std::holds_alternative<std::monostate>(v); }

// Plain text of a value: whole numbers in decimal, reals with up to 15
// significant digits, text unchanged, null as an empty text.
std::string db_value_text(const db_value& v);

// Whole-number view: integers as they are, reals cut toward zero, text when it
// is a whole number; otherwise nothing.
std::optional<std::int64_t> db_value_int(const db_value& v);

// Optional convenience: an absent value becomes null.
template <typename T>
db_value db_optional(const std::optional<T>& v) {
    if (!v) return std::monostate{};
    return db_value{*v};
}

}  // namespace redudedid
