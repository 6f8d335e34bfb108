// A compiled PCRE2 pattern (UTF + UCP always on) with a simple search.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace redudedid {

class Regex {
public:
    enum Flags : unsigned { none = 0, multiline = 1, caseless = 2 };
    // Throws std::invalid_argument when the pattern does not compile.
    explicit Regex(std::string_view pattern, unsigned flags = none);
    ~Regex();
    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;

    // First match at or after `start`: group 0 and every capture group
    // (empty optional for a group that did not take part).
    using Match = std::vector<std::optional<std::string>>;
    std::optional<Match> search(std::string_view subject, std::size_t start = 0) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace redudedid
