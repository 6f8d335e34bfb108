/*
 * Decides by text alone which rows match an album, which titles to search for and which rows count
 * as repeats. Titles lose their bracket groups first and their trailing credit second, both for
 * the comparison base and for the search variants. The patterns are function-local statics, built
 * on first use and shared by later calls.
 */
#include "lookup/services/dr_database/dr_database_match.h"

#include "common/pattern.h"
#include "common/text.h"
#include "lookup/record/title_match.h"

namespace lookup {

namespace {

const common::Pattern& bracket_groups() {
    static const common::Pattern p(R"(\s*[\(\[].*?[\)\]])");
    return p;
}

const common::Pattern& trailing_credit() {
    // The credit word needs blanks on both sides, so "Live with Strings" becomes "Live" while
    // "With Strings" stays whole.
    static const common::Pattern p(R"(\s+(with|featuring|feat\.?)\s+.*$)", /*ignore_case=*/true);
    return p;
}

std::string without_brackets(const std::string& s) { return common::text::trim(common::replace_all(bracket_groups(), s, "")); }
std::string without_credit(const std::string& s) { return common::text::trim(common::replace_all(trailing_credit(), s, "")); }

// Counts UTF-8 characters, not bytes, by skipping continuation bytes.
size_t characters(const std::string& s) {
    size_t n = 0;
    for (const char c : s)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
    return n;
}

void add_once(std::vector<std::string>& list, const std::string& s) {
    for (const auto& have : list)
        if (have == s) return;
    list.push_back(s);
}

}  // namespace

std::string _album_base(const std::string& album) {
    std::string base = _normalize_title(without_credit(without_brackets(album)));
    // Blanks go last because the credit pattern needs them.
    std::erase(base, ' ');
    return base;
}

bool _is_same_album(const std::string& target_base, const PressingEntry& row) {
    // Without the empty test, two titles with no usable characters would count as the same album.
    return !target_base.empty() && _album_base(row.album.value_or("")) == target_base;
}

std::vector<std::string> dr_search_variants(const std::string& album) {
    std::vector<std::string> variants{album};
    const std::string plain = without_brackets(album);
    if (plain != album) add_once(variants, plain);
    const std::string uncredited = without_credit(plain);
    // "Blue with Strings" adds "Blue" (4 characters); "Duo with Strings" adds nothing, as "Duo"
    // has only 3.
    if (uncredited != plain && characters(uncredited) > 3) add_once(variants, uncredited);
    return variants;
}

std::string dr_search_key(const PressingEntry& row) {
    if (row.url && !row.url->empty()) return *row.url;
    return row.album.value_or("") + "-" + row.year.value_or("") + "-" + row.dr.value_or("");
}

std::string dr_comparison_key(const PressingEntry& row) {
    static const common::Pattern first_note(R"([\(\[](.+?)[\)\]])");
    std::string detail;
    // Only the first bracket group counts: DR 12, year 1997 and "Title [Gold CD] (Live)" give
    // "12-1997-Gold CD".
    if (const auto m = first_note.search(row.album.value_or(""))) detail = common::text::trim(m->group(1));
    std::string source = row.source.value_or("");
    if (!detail.empty() && !source.empty() && common::text::contains_ignoring_case(detail, source)) source.clear();
    return row.dr.value_or("?") + "-" + row.year.value_or("?") + "-" + (detail.empty() ? source : detail);
}

std::optional<std::string> engineer_in_comment(const std::string& comment) {
    static const common::Pattern credited(
        R"((?:mastered|mastering|remastered|mixed|remix)\s*(?:by|:)\s*([A-Z][A-Za-z\.\s\-]+?)(?:\.|,|$|\sat\b))",
        /*ignore_case=*/true);
    static const common::Pattern before_word(R"(([A-Z][A-Za-z\.\s]+?)\s+(?:remix|remaster|mix)\b)", /*ignore_case=*/true);
    if (comment.empty()) return std::nullopt;
    // The explicit credit is tried first; the name before "remix", "remaster" or "mix" is the
    // fallback.
    for (const common::Pattern* p : {&credited, &before_word}) {
        if (const auto m = p->search(comment)) {
            std::string name = common::text::trim(m->group(1));
            if (!name.empty()) return name;
        }
    }
    return std::nullopt;
}

}  // namespace lookup
