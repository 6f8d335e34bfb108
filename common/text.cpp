/*
 * String helpers that take views and return results of their own. Trimming and splitting at blanks
 * recognise Unicode white space by its UTF-8 bytes, while the ASCII variants, the splitter with
 * given separators and the HTML and percent encoders go byte by byte. Caseless comparison tries
 * ASCII folding first and turns to the regular expression engine only when non-ASCII bytes are
 * involved.
 */
#include "common/text.h"

#include <cstdio>
#include <stdexcept>

#include "common/pattern.h"

namespace common::text {

namespace {

// Byte length of the white-space character that starts at `i` (the ASCII
// blanks and line ends, NEL, no-break space, the Unicode space separators,
// line and paragraph separators, the ideographic space), or 0.
size_t space_at(std::string_view s, size_t i) {
    // `i` must not exceed s.size(), or `left` would wrap around; each use of byte(k) relies on a
    // prior check of `left`.
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const size_t left = s.size() - i;
    if (left == 0) return 0;
    const unsigned char c = byte(0);
    // The range from tab to carriage return also takes in line feed, vertical tab and form feed.
    if (c == ' ' || (c >= '\t' && c <= '\r')) return 1;
    if (c == 0xC2 && left >= 2 && (byte(1) == 0x85 || byte(1) == 0xA0)) return 2;
    if (left < 3) return 0;
    if (c == 0xE1 && byte(1) == 0x9A && byte(2) == 0x80) return 3;  // U+1680
    if (c == 0xE2 && byte(1) == 0x80 && (byte(2) <= 0x8A || byte(2) == 0xA8 || byte(2) == 0xA9 || byte(2) == 0xAF))
        return 3;                                                    // U+2000-200A, 2028, 2029, 202F
    if (c == 0xE2 && byte(1) == 0x81 && byte(2) == 0x9F) return 3;  // U+205F
    if (c == 0xE3 && byte(1) == 0x80 && byte(2) == 0x80) return 3;  // U+3000
    return 0;
}

// Byte length of the white-space character that ends at `e`, or 0. Lead
// bytes are never continuation bytes, so a hit cannot start mid-character.
size_t space_before(std::string_view s, size_t e) {
    // Tries lengths 1 to 3 and accepts one only if the character fills it exactly. For "a"
    // followed by C2 A0 and e = 3, n = 1 finds nothing at A0 and n = 2 matches.
    for (size_t n = 1; n <= 3 && n <= e; ++n)
        if (space_at(s.substr(0, e), e - n) == n) return n;
    return 0;
}

}  // namespace

std::string trim(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e) {
        const size_t n = space_at(s.substr(0, e), b);
        if (n == 0) break;
        b += n;
    }
    while (e > b) {
        // The view starts at b, so the backward scan cannot reach into what the first loop
        // removed; hence the relative end e - b.
        const size_t n = space_before(s.substr(b), e - b);
        if (n == 0) break;
        e -= n;
    }
    return std::string(s.substr(b, e - b));
}

std::string trim_ascii(std::string_view s) {
    constexpr std::string_view blanks = " \t\n\v\f\r";
    const auto b = s.find_first_not_of(blanks);
    // Text made only of blanks returns here, so the search for the last non-blank below always
    // finds one.
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(blanks) - b + 1));
}

std::string lower_ascii(std::string_view s) {
    std::string out(s);
    // Bytes of multi-byte characters lie outside A to Z, so UTF-8 text stays intact, and the
    // locale plays no part.
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// An empty needle is found in any text.
bool contains(std::string_view haystack, std::string_view needle) {
    return haystack.find(needle) != std::string_view::npos;
}

namespace {

bool is_ascii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// `text` as a literal pattern: \Q...\E, with each "\E" inside written apart.
std::string quoted(std::string_view text) {
    std::string out = "\\Q";
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'E') {
            out += "\\E\\\\E\\Q";
            ++i;
        } else {
            out += text[i];
        }
    }
    return out + "\\E";
}

}  // namespace

bool contains_ignoring_case(std::string_view haystack, std::string_view needle) {
    if (contains(lower_ascii(haystack), lower_ascii(needle))) return true;
    // Both sides must be ASCII for the first answer to be final: an ASCII "k" also matches the
    // Kelvin sign U+212A under Unicode folding.
    if (is_ascii(haystack) && is_ascii(needle)) return false;
    try {
        // An invalid needle throws while compiling, whereas an invalid haystack simply gives no
        // match.
        return Pattern(quoted(needle), true).search(haystack).has_value();
    } catch (const std::invalid_argument&) {
        return false;  // not UTF-8: only the ASCII letters compare
    }
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
    // The engine is reached only if the ASCII comparison fails and at least one side has a
    // non-ASCII byte.
    return lower_ascii(a) == lower_ascii(b) || (!(is_ascii(a) && is_ascii(b)) && same_ignoring_case(a, b));
}

bool starts_with(std::string_view s, std::string_view prefix) {
    // substr stops at the end of `s`, so a prefix longer than the text compares unequal instead of
    // throwing.
    return s.substr(0, prefix.size()) == prefix;
}

std::vector<std::string> split_any(std::string_view s, std::string_view separators) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        // Position s.size() acts as a final separator and is tested first, so s[i] is not read
        // there. "a,,b" split at "," gives "a", "", "b", and empty text gives one empty part.
        if (i == s.size() || separators.find(s[i]) != std::string_view::npos) {
            parts.emplace_back(s.substr(start, i - start));
            start = i + 1;
        }
    }
    return parts;
}

std::vector<std::string> split_blanks(std::string_view s) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < s.size()) {
        // Skips all blanks in a row, advancing by each character's byte length.
        for (size_t n; i < s.size() && (n = space_at(s, i)) > 0;) i += n;
        size_t j = i;
        while (j < s.size() && space_at(s, j) == 0) ++j;
        // i and j are equal only when trailing blanks used up the text, so no empty word is added.
        if (j > i) words.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return words;
}

// `n` counts bytes; a value beyond the size returns the whole text.
std::string first_chars(std::string_view s, size_t n) {
    return std::string(s.substr(0, n));
}

std::string html_escape(std::string_view text, Quotes quotes) {
    std::string out;
    out.reserve(text.size());
    // Each input character is handled once, so the & of an entity just written is not escaped
    // again.
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += quotes == Quotes::escape ? "&quot;" : "\""; break;
            case '\'': out += quotes == Quotes::escape ? "&#39;" : "'"; break;
            default: out += c;
        }
    }
    return out;
}

std::string percent_encode(std::string_view text, Blank blank) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The unsigned type matters for bytes from 80 up: a negative value would make c >> 4 a
    // negative index. C3 A9 becomes %C3%A9.
    for (unsigned char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += static_cast<char>(c);
        } else if (c == ' ' && blank == Blank::plus) {
            out += '+';
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

std::string format_number(const char* format, double value) {
    char buf[64];
    // `format` must hold a single conversion for a double. snprintf bounds the result to 63
    // characters and the terminating null.
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

}  // namespace common::text
