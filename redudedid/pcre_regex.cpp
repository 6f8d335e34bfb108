// Wraps PCRE2's 8-bit library behind a movable class that owns one compiled pattern. The
// constructor compiles it, and each search allocates its own match data, copies the groups out as
// strings and frees the match data again. A moved-from object holds no pattern and must not be
// searched.
#define PCRE2_CODE_UNIT_WIDTH 8
#include "redudedid/pcre_regex.h"

#include <pcre2.h>

#include <stdexcept>

namespace redudedid {

struct Regex::Impl {
    pcre2_code* code = nullptr;
    ~Impl() { if (code) pcre2_code_free(code); }
};

Regex::Regex(std::string_view pattern, unsigned flags) : impl_(std::make_unique<Impl>()) {
    uint32_t opts = PCRE2_UTF | PCRE2_UCP;
    if (flags & multiline) opts |= PCRE2_MULTILINE;
    if (flags & caseless) opts |= PCRE2_CASELESS;
    int err = 0;
    PCRE2_SIZE off = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), opts, &err, &off, nullptr);
    if (!impl_->code) throw std::invalid_argument("bad pattern: " + std::string(pattern));
}

// Defaulted here because unique_ptr needs the complete Impl to destroy it.
Regex::~Regex() = default;
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;

std::optional<Regex::Match> Regex::search(std::string_view subject, std::size_t start) const {
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
    if (!md) return std::nullopt;
    const int rc = pcre2_match(impl_->code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), start, 0,
                               md, nullptr);
    std::optional<Match> out;
    // Negative codes cover no match as well as errors such as invalid UTF-8 in the subject; both
    // leave the result empty.
    if (rc > 0) {
        uint32_t groups = 0;
        pcre2_pattern_info(impl_->code, PCRE2_INFO_CAPTURECOUNT, &groups);
        const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
        Match m(groups + 1);
        for (uint32_t g = 0; g <= groups; ++g) {
            // rc is one above the highest group that matched: (a)|(b) on "b" gives 3 with group 1
            // unset, on "a" it gives 2 and group 2 stays empty.
            if (static_cast<int>(g) < rc && ov[2 * g] != PCRE2_UNSET)
                m[g] = std::string(subject.substr(ov[2 * g], ov[2 * g + 1] - ov[2 * g]));
        }
        out = std::move(m);
    }
    pcre2_match_data_free(md);
    return out;
}

}  // namespace redudedid
