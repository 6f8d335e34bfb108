/*
 * Reads label, catalogue number and country out of an album folder's name. The country is searched
 * in the whole name, while label and number come only from text inside brackets.
 * parse_catalog_from_path collects the bracket contents, splits each at commas and semicolons and
 * gives the parts to parse_part; the first number found ends the search. A result can therefore
 * hold a country alone, or a number without a label.
 */
#include "lookup/file/folder_catalog.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <utility>

#include "common/pattern.h"
#include "common/text.h"

namespace lookup {

namespace {

// Words are in lower case because they are compared with a lower-cased name. Table order decides,
// not the place in the name: "[UK, Japan]" gives Japan. The array size must equal the number of
// entries, since an unfilled one would be an empty word, which find matches anywhere.
constexpr std::array<std::pair<std::string_view, std::string_view>, 26> kCountryWords{{
    {"japan", "Japan"},         {"jp", "Japan"},         {"japanese", "Japan"},
    {"germany", "Germany"},     {"w. germany", "Germany"}, {"west germany", "Germany"},
    {"w germany", "Germany"},   {"us", "US"},            {"usa", "US"},
    {"u.s.a.", "US"},           {"uk", "UK"},            {"england", "UK"},
    {"eu", "Europe"},           {"europe", "Europe"},    {"canada", "Canada"},
    {"ca", "Canada"},           {"italy", "Italy"},      {"france", "France"},
    {"netherlands", "Netherlands"}, {"holland", "Netherlands"}, {"australia", "Australia"},
    {"austria", "Austria"},     {"spain", "Spain"},      {"sweden", "Sweden"},
    {"russia", "Russia"},       {"korea", "South Korea"},
}};

// Words that, standing last before a number, show that the text there is no label. They are
// compared in lower case.
constexpr std::array<std::string_view, 19> kSkipWords{
    "e.",     "w.",     "shm-cd", "eu",      "uk",       "us",       "gold",
    "hdcd",   "hqcd",   "xrcd",   "bonus",   "japan",    "canada",   "tracks",
    "germany", "blueface", "japanese", "remaster", "remastered"};

const common::Pattern& disc_folder() {
    static const common::Pattern p(R"(^(CD|Disc|Disk)[\s\-]?\d+$)", true);
    return p;
}
// Needs a capital first, so a bare year such as "1987" does not match. The repeated groups keep a
// range whole, as in "UICY-1234-5".
const common::Pattern& catalogue_number() {
    static const common::Pattern p(R"(\b([A-Z][A-Z0-9]{0,5}[\s\-]?\d{2,6}(?:[\s\-]\d+)*(?:[\-]\d+)*)\b)");
    return p;
}
// "CD 1987" also has the shape of a catalogue number; parse_part uses this pattern to turn it
// down.
const common::Pattern& year_after_cd() {
    static const common::Pattern p(R"(CD[\s\-]?(19|20)\d{2})");
    return p;
}
// For "Japan_UICY-1234": an underscore counts as a word character, so the \b in catalogue_number
// finds no start before the "U".
const common::Pattern& country_and_number() {
    static const common::Pattern p(R"((\w+)_([A-Z]{2,6}[\-]\d{3,6}))");
    return p;
}

// True when a character that \w takes (letter, digit, underscore in any
// script) sits directly at either side of [begin, end).
bool word_bounded(const std::string& text, size_t begin, size_t end) {
    static const common::Pattern word_before(R"(\w$)");
    static const common::Pattern word_after(R"(^\w)");
    const bool before = begin > 0 && word_before.search(std::string_view(text).substr(0, begin));
    const bool after = end < text.size() && word_after.search(std::string_view(text).substr(end));
    return !before && !after;
}

std::optional<std::string> country_of(const std::string& name) {
    const std::string lower = common::text::lower_ascii(name);
    for (const auto& [word, country] : kCountryWords) {
        size_t at = lower.find(word);
        // A hit inside a longer word is passed over and the search resumes one byte later: in
        // "musica (us)" the "us" at 1 is rejected and the one at 8 gives US.
        while (at != std::string::npos) {
            if (word_bounded(lower, at, at + word.size())) return std::string(country);
            at = lower.find(word, at + 1);
        }
    }
    return std::nullopt;
}

void collect(const common::Pattern& p, const std::string& name, std::vector<std::string>& out) {
    for (const auto& m : p.find_all(name)) out.push_back(m.group(1));
}

bool is_skip_word(const std::string& word) {
    for (auto w : kSkipWords)
        if (w == word) return true;
    return false;
}

// One comma- or semicolon-separated part of a bracket; true when it gave a number.
bool parse_part(const std::string& part, FolderCatalog& result) {
    // The last " - " splits, so a label may hold one itself: "A - B - CAT 123" gives the label "A
    // - B". Without a number after it, the whole part is searched below.
    const size_t dash = part.rfind(" - ");
    if (dash != std::string::npos) {
        const std::string label = common::text::trim(part.substr(0, dash));
        const std::string cat_text = common::text::trim(part.substr(dash + 3));
        if (auto m = catalogue_number().search(cat_text)) {
            result.catno = common::text::trim(m->group(0));
            if (!label.empty()) result.label = label;
            return true;
        }
    }
    const auto m = catalogue_number().search(part);
    if (!m) return false;
    const std::string cat = common::text::trim(m->group(0));
    if (year_after_cd().matches_whole(cat)) return false;
    std::string before = common::text::trim(part.substr(0, m->begin));
    while (!before.empty() && before.back() == '-') before.pop_back();
    // Removing the dash can uncover a blank: "Label -CAT 123" leaves "Label " before this trim.
    before = common::text::trim(before);
    if (!before.empty()) {
        // The last word decides for the whole text: before a number, "EMI" becomes the label but
        // "EMI Japan" sets none.
        const auto words = common::text::split_blanks(before);
        if (!words.empty() && !is_skip_word(common::text::lower_ascii(words.back()))) result.label = before;
    }
    result.catno = cat;
    return true;
}

}  // namespace

// Takes the direct parent even when it is a disc folder: "/a/Album/CD1/x.flac" gives "CD1", where
// parse_catalog_from_path reads "Album".
std::string folder_name(const std::string& path) {
    return std::filesystem::path(path).parent_path().filename().string();
}

FolderCatalog parse_catalog_from_path(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::string name = parent.filename().string();
    if (disc_folder().matches_whole(name)) name = parent.parent_path().filename().string();

    FolderCatalog result;
    result.country = country_of(name);

    // Square brackets are tried first, then round, then curly, wherever they stand: "Album (AB 12)
    // [UICY-1234]" gives UICY-1234.
    std::vector<std::string> contents;
    static const common::Pattern square(R"(\[([^\]]+)\])");
    static const common::Pattern round(R"(\(([^\)]+)\))");
    static const common::Pattern curly(R"(\{([^\}]+)\})");
    collect(square, name, contents);
    collect(round, name, contents);
    collect(curly, name, contents);

    for (const auto& content : contents) {
        for (const auto& raw : common::text::split_any(content, ",;")) {
            if (parse_part(common::text::trim(raw), result)) return result;
        }
        // Tried on the whole bracket content, from its start, once none of its parts gave a
        // number.
        if (auto m = country_and_number().match_start(common::text::trim(content))) {
            result.catno = m->group(2);
            return result;
        }
    }
    return result;
}

}  // namespace lookup
