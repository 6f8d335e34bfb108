/*
 * Picks from a Discogs release the label entry and year that describe the pressing, and judges
 * catalogue numbers. Labels are chosen by falling back from the label already known to audiophile
 * names and then to the first entry. A catalogue prefix gives a label without needing a release at
 * all. Missing information comes back as an empty or null result, not as an error.
 */
#include "lookup/services/discogs/discogs_pressing.h"

#include <array>
#include <cmath>
#include <string_view>
#include <utility>

#include "lookup/services/json_read.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr std::array<std::string_view, 11> kAudiophileLabelWords{
    "audio fidelity", "acoustic sounds", "mobile fidelity", "analogue productions", "reference recordings", "jvc",
    "shm",            "k2hd",            "mfsl",            "impex",                "esoteric"};

// Tested in this order against the upper-cased catalogue number.
constexpr std::array<std::pair<std::string_view, std::string_view>, 14> kPrefixLabels{{
    {"ESSD", "Esoteric"},
    {"ESSB", "Esoteric"},
    {"ESSG", "Esoteric"},
    {"ESSE", "Esoteric"},
    {"ESSO", "Esoteric"},
    {"UDSACD", "Mobile Fidelity"},
    {"UDCD", "Mobile Fidelity"},
    {"MFSL", "Mobile Fidelity"},
    {"CAPP", "Analogue Productions"},
    {"APP", "Analogue Productions"},
    {"AFZ", "Audio Fidelity"},
    {"AFZLP", "Audio Fidelity"},
    {"VICJ", "JVC / XRCD"},
    {"VICG", "JVC / XRCD"},
}};

// "[" and "]" stripped at both ends.
std::string without_brackets(std::string s) {
    // The second loop stops at `b`, so a string made only of brackets yields an empty one.
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == '[' || s[b] == ']')) ++b;
    while (e > b && (s[e - 1] == '[' || s[e - 1] == ']')) --e;
    return s.substr(b, e - b);
}

}  // namespace

std::optional<std::string> usable_catno(const std::string& catno) {
    // The stripped, lower-case copy serves only the test; a usable number is returned exactly as
    // given, brackets included.
    const std::string bare = common::text::lower_ascii(without_brackets(catno));
    if (bare.empty() || bare == "none") return std::nullopt;
    return catno;
}

const nlohmann::json& chosen_label_entry(const nlohmann::json& release, const std::string& known_label) {
    static const nlohmann::json none;
    const auto& labels = jsonread::list(release, "labels");
    if (labels.empty()) return none;
    // A sole entry is taken even when it disagrees with `known_label`.
    if (labels.size() == 1) return labels[0];
    // Containment is tried both ways, so "Esoteric" and "Esoteric Recordings" match whichever of
    // them is the known one.
    if (!known_label.empty()) {
        for (const auto& entry : labels) {
            // An entry without a name names no label, so it cannot be ours.
            const std::string name = jsonread::text(entry, "name");
            if (!name.empty() &&
                (common::text::contains_ignoring_case(name, known_label) || common::text::contains_ignoring_case(known_label, name)))
                return entry;
        }
    }
    // The entries' order decides here, not the order of the words: the first entry holding any of
    // the words wins.
    for (const auto& entry : labels) {
        const std::string name = common::text::lower_ascii(jsonread::text(entry, "name"));
        for (auto word : kAudiophileLabelWords)
            if (common::text::contains(name, word)) return entry;
    }
    return labels[0];
}

std::string label_of_catalogue_prefix(const std::string& catno) {
    const std::string upper = common::text::upper_ascii(catno);
    for (const auto& [prefix, label] : kPrefixLabels)
        if (common::text::starts_with(upper, prefix)) return std::string(label);
    return {};
}

std::string release_year(const nlohmann::json& release) {
    // A year of 0 fails the range test and gives empty text. The finite and range tests must
    // precede the cast, since converting a NaN or an out-of-range double to an integer is
    // undefined; 1973.0 becomes "1973".
    const double year = jsonread::number(release, "year", 0);
    if (!std::isfinite(year) || year < 1 || year > 1e9) return {};
    return std::to_string(static_cast<long long>(year));
}

}  // namespace lookup
