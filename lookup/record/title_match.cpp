/*
 * Decides whether two album titles are close enough, first as normalised text and then with the
 * blanks removed.
 */
#include "lookup/record/title_match.h"

#include "common/text.h"

namespace lookup {

std::string _normalize_title(const std::string& title) {
    std::string kept;
    for (char c : common::text::lower_ascii(title)) {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == ' ') kept += c;
    }
    const auto b = kept.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    const auto e = kept.find_last_not_of(' ');
    return kept.substr(b, e - b + 1);
}

namespace {

std::string compact(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ') out += c;
    return out;
}

bool inside_and_long(const std::string& part, const std::string& whole) {
    // "darksideofthemoon" (17) lies inside "thedarksideofthemoon" (20) and exceeds 0.8 * 20 = 16,
    // so it matches; "abbeyroad" (9) in "abbeyroaddeluxe" (15) does not reach 12.
    return whole.find(part) != std::string::npos &&
           static_cast<double>(part.size()) > 0.8 * static_cast<double>(whole.size());
}

}  // namespace

bool _titles_match(const std::string& a, const std::string& b) {
    const std::string na = _normalize_title(a), nb = _normalize_title(b);
    // Titles without a Latin letter or digit normalise to nothing and would otherwise all equal
    // one another.
    if (na.empty() || nb.empty()) return false;
    if (na == nb) return true;
    const std::string ca = compact(na), cb = compact(nb);
    if (ca == cb) return true;
    return inside_and_long(ca, cb) || inside_and_long(cb, ca);
}

}  // namespace lookup
