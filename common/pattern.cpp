/*
 * Wraps PCRE2 so that callers deal only in byte offsets and strings. The constructor compiles the
 * expression once; searching, anchored matching and collecting all matches then go through run,
 * which differs between them only in its option bits and start offset. The free functions build on
 * that: replacement walks the collected matches, and the caseless comparison turns one text into a
 * literal pattern and matches the other against it.
 */
#include "common/pattern.h"

// Must come before pcre2.h, which uses it to map the unsuffixed names to the byte-wide library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace common {

struct Pattern::Impl {
    pcre2_code* code = nullptr;
    // pcre2_code_free accepts null, so an Impl whose compilation failed can be destroyed as well.
    ~Impl() { pcre2_code_free(code); }
};

Pattern::Pattern(std::string_view expression, bool ignore_case, bool multiline) : impl_(std::make_unique<Impl>()) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    uint32_t options = PCRE2_UTF | PCRE2_UCP;
    if (ignore_case) options |= PCRE2_CASELESS;
    if (multiline) options |= PCRE2_MULTILINE;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(expression.data()), expression.size(),
                                options, &error, &offset, nullptr);
    if (!impl_->code) throw std::invalid_argument("bad regular expression: " + std::string(expression));
}

// Defaulted here and not in the header, because unique_ptr can delete Impl only where that type is
// complete.
Pattern::~Pattern() = default;
Pattern::Pattern(Pattern&&) noexcept = default;
Pattern& Pattern::operator=(Pattern&&) noexcept = default;

std::optional<PatternMatch> Pattern::run(std::string_view text, size_t from, unsigned options) const {
    // An offset equal to the size is allowed, since an empty match can still lie at the very end.
    if (from > text.size()) return std::nullopt;
    // Match data belongs to the single call; concurrent calls therefore share only the compiled
    // code.
    std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)> data(
        pcre2_match_data_create_from_pattern(impl_->code, nullptr), &pcre2_match_data_free);
    if (!data) return std::nullopt;
    // Invalid UTF-8 in the subject gives no match rather than an error.
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(text.data()), text.size(),
                               from, options, data.get(), nullptr);
    // Negative codes cover "no match" as well as errors such as an exceeded match limit; callers
    // get the same empty result for both.
    if (rc < 0) return std::nullopt;
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data.get());
    const uint32_t pairs = pcre2_get_ovector_count(data.get());
    PatternMatch m;
    m.begin = ov[0];
    m.end = ov[1];
    // The vector is sized by the pattern, so groups that took no part still get an entry: (a)|(b)
    // on "b" yields "b", nullopt, "b".
    for (uint32_t i = 0; i < pairs; ++i) {
        if (ov[2 * i] == PCRE2_UNSET) {
            m.groups.emplace_back(std::nullopt);
        } else {
            m.groups.emplace_back(std::string(text.substr(ov[2 * i], ov[2 * i + 1] - ov[2 * i])));
        }
    }
    return m;
}

std::optional<PatternMatch> Pattern::search(std::string_view text, size_t from) const {
    return run(text, from, 0);
}

std::optional<PatternMatch> Pattern::match_start(std::string_view text) const {
    return run(text, 0, PCRE2_ANCHORED);
}

bool Pattern::matches_whole(std::string_view text) const {
    return run(text, 0, PCRE2_ANCHORED | PCRE2_ENDANCHORED).has_value();
}

std::vector<PatternMatch> Pattern::find_all(std::string_view text) const {
    std::vector<PatternMatch> all;
    size_t from = 0;
    // The end itself is tried too: x* on "ab" gives empty matches at 0, 1 and 2, then from becomes
    // 3 and the loop stops.
    while (from <= text.size()) {
        auto m = run(text, from, 0);
        if (!m) break;
        size_t next = m->end;
        if (m->end == m->begin) {
            // Step over one whole UTF-8 character after an empty match.
            next = m->end + 1;
            while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
        }
        all.push_back(std::move(*m));
        from = next;
    }
    return all;
}

std::string replace_all(const Pattern& pattern, std::string_view text, std::string_view with) {
    std::string out;
    size_t pos = 0;
    for (const auto& m : pattern.find_all(text)) {
        out.append(text.substr(pos, m.begin - pos));
        out.append(with);
        pos = m.end;
    }
    out.append(text.substr(pos));
    return out;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
    if (a == b) return true;
    // Quote `a` literally; a "\E" inside it ends the quote, so it is written apart.
    std::string quoted = "\\Q";
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == '\\' && i + 1 < a.size() && a[i + 1] == 'E') {
            // Closes the quote, writes an escaped backslash and a plain E, and reopens it: x\Ey
            // becomes \Qx\E\\E\Qy\E.
            quoted += "\\E\\\\E\\Q";
            ++i;
        } else {
            quoted += a[i];
        }
    }
    quoted += "\\E";
    // Only an `a` that does not compile lands in the catch; invalid UTF-8 in `b` already comes
    // back from run as no match.
    try {
        return Pattern(quoted, true).matches_whole(b);
    } catch (const std::invalid_argument&) {
        return false;  // not valid UTF-8
    }
}

}  // namespace common
