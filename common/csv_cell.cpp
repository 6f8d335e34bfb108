/*
 * Turns any text into a CSV field in two steps: field first has neutralised_cell put an apostrophe
 * before text that could start a formula, then quotes the result if it holds a character that
 * needs it.
 */
#include "common/csv_cell.h"

namespace common::csv {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An optional sign, digits with at most one decimal point among them (at
// least one digit), and an optional exponent with digits.
bool is_plain_number(std::string_view s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    size_t digits = 0;
    bool point = false;
    for (; i < s.size(); ++i) {
        if (is_digit(s[i])) {
            ++digits;
        } else if (s[i] == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (digits == 0) return false;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        const size_t start = i;
        while (i < s.size() && is_digit(s[i])) ++i;
        if (i == start) return false;
    }
    // Anything left over makes it text: "-1+A1" stops at the second sign, with i at 2 of 5, so it
    // gets the apostrophe.
    return i == s.size();
}

bool starts_a_formula(std::string_view s) {
    if (s.empty()) return false;
    switch (s.front()) {
        case '=': case '+': case '-': case '@': case '\t': case '\r': return !is_plain_number(s);
        default: return false;
    }
}

}  // namespace

std::string neutralised_cell(std::string_view value) {
    if (starts_a_formula(value)) return "'" + std::string(value);
    return std::string(value);
}

std::string field(std::string_view value) {
    // The apostrophe goes in before quoting so that it ends up inside the quotes: =A1,2 becomes
    // "'=A1,2".
    std::string cell = neutralised_cell(value);
    if (cell.find_first_of(",\"\r\n") == std::string::npos) return cell;
    std::string out = "\"";
    for (char c : cell) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace common::csv
