// Regular expressions of the whole project: PCRE2 in UTF mode with
// Unicode properties, so \d, \s, \w and \b take digits, blanks and letters of
// any script. A Pattern is compiled once and may be shared by threads.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common {

struct PatternMatch {
    size_t begin = 0;  // byte offsets of the whole match
    size_t end = 0;
    std::vector<std::optional<std::string>> groups;  // [0] is the whole match

    std::string group(size_t i) const {
        return i < groups.size() && groups[i] ? *groups[i] : std::string();
    }
};

class Pattern {
public:
    // Throws std::invalid_argument when the expression does not compile.
    // With `multiline`, ^ and $ also match at line breaks inside the text.
    explicit Pattern(std::string_view expression, bool ignore_case = false, bool multiline = false);
    ~Pattern();
    Pattern(Pattern&&) noexcept;
    Pattern& operator=(Pattern&&) noexcept;

    // First match at or after byte offset `from`.
    std::optional<PatternMatch> search(std::string_view text, size_t from = 0) const;
    // A match that starts at the beginning of the text.
    std::optional<PatternMatch> match_start(std::string_view text) const;
    // A match that covers the whole text.
    bool matches_whole(std::string_view text) const;
    // Every non-overlapping match, left to right.
    std::vector<PatternMatch> find_all(std::string_view text) const;

private:
    std::optional<PatternMatch> run(std::string_view text, size_t from, unsigned options) const;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// `text` with every match of `pattern` replaced by `with` (taken literally).
std::string replace_all(const Pattern& pattern, std::string_view text, std::string_view with);

// Whole texts equal under Unicode case folding ("Été" and "été").
bool same_ignoring_case(std::string_view a, std::string_view b);

}  // namespace common
