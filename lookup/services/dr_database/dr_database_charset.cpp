/*
 * Turns the raw bytes of a reply into UTF-8 in two stages: find the declared character set, then
 * pick a converter. body_as_utf8 drives this: the header value is asked first, the page's own meta
 * tags second, and the bytes themselves decide when both are silent. Both lookups return
 * lower-cased labels through charset_value_at, and the exact comparisons in the label tests depend
 * on that. iconv serves just the labels that neither label test claims.
 */
#include "lookup/services/dr_database/dr_database_charset.h"

#include <iconv.h>

#include <array>
#include <cerrno>
#include <memory>
#include <optional>

#include "common/text.h"

namespace lookup {

namespace {

// Code points of bytes 0x80-0x9F in Windows-1252; the five the set leaves
// undefined keep their own number (as C1 controls), as browsers read them.
constexpr std::array<char32_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Handles code points below 0x10000, which is enough for its callers: the largest value in kHigh
// is 0x2122 and the other input is at most 0xFF. 0x20AC takes the last branch and gives E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Labels that all mean "Windows-1252" to a browser.
bool is_latin_family(const std::string& cs) {
    static constexpr const char* kLabels[] = {
        "iso-8859-1", "iso8859-1", "iso_8859-1", "iso88591", "latin1",  "l1",       "cp819",
        "ibm819",     "iso-ir-100", "csisolatin1", "windows-1252", "cp1252", "x-cp1252", "us-ascii",
        "ascii",      "ansi_x3.4-1968", "iso_8859-1:1987"};
    for (const char* label : kLabels)
        if (cs == label) return true;
    return false;
}

bool is_utf8_label(const std::string& cs) { return cs == "utf-8" || cs == "utf8" || cs == "unicode-1-1-utf-8"; }

// Converts with iconv; a byte it cannot read becomes U+FFFD and the
// conversion goes on after it. Empty when iconv does not know the set.
std::optional<std::string> iconv_to_utf8(std::string_view bytes, const std::string& charset) {
    iconv_t cd = iconv_open("UTF-8", charset.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    // Closes the descriptor on every way out, also when growing the string throws.
    const std::unique_ptr<void, int (*)(iconv_t)> closer(cd, &iconv_close);
    std::string out;
    std::array<char, 4096> chunk;
    char* in = const_cast<char*>(bytes.data());
    size_t in_left = bytes.size();
    while (in_left > 0) {
        char* dst = chunk.data();
        size_t dst_left = chunk.size();
        const size_t rc = iconv(cd, &in, &in_left, &dst, &dst_left);
        out.append(chunk.data(), chunk.size() - dst_left);
        // iconv gives -1 whenever it stops early; any other result means the whole input was
        // consumed.
        if (rc != static_cast<size_t>(-1)) break;
        // E2BIG says only that the chunk is full. Its bytes are already in out and iconv has moved
        // in and in_left forward, so the next round resumes there.
        if (errno == E2BIG) continue;
        // EILSEQ or EINVAL (a sequence cut off at the end): skip one byte.
        out += "\xEF\xBF\xBD";
        ++in;
        --in_left;
        // Returns to the initial shift state, so that the broken sequence does not affect how the
        // following bytes are read.
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    // Flush a shift state (stateful sets such as ISO-2022-JP).
    char* dst = chunk.data();
    size_t dst_left = chunk.size();
    iconv(cd, nullptr, nullptr, &dst, &dst_left);
    out.append(chunk.data(), chunk.size() - dst_left);
    return out;
}

// The value after "charset" and "=" at `at` in lower-cased `s`, unquoted.
std::string charset_value_at(const std::string& s, size_t at) {
    size_t i = at + 7;  // past "charset"
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    if (i >= s.size() || s[i] != '=') return {};
    ++i;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '"' || s[i] == '\'')) ++i;
    std::string value;
    while (i < s.size()) {
        const char c = s[i++];
        const bool token = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
                           c == '.' || c == ':';
        // A closing quote, a semicolon or a blank ends the value, so charset="iso-8859-1" gives
        // iso-8859-1 without the quotes.
        if (!token) break;
        value += c;
    }
    return value;
}

}  // namespace

std::string charset_of_content_type(std::string_view content_type) {
    const std::string lower = common::text::lower_ascii(content_type);
    // A hit that is no parameter, or has an empty value, does not end the search: in "text/html;
    // x-charset=a; charset=b" the first hit follows a hyphen and is passed over, so the result is
    // b.
    for (size_t at = lower.find("charset"); at != std::string::npos; at = lower.find("charset", at + 1)) {
        // Only as a parameter name: after ";" and blanks.
        size_t b = at;
        while (b > 0 && (lower[b - 1] == ' ' || lower[b - 1] == '\t')) --b;
        if (b == 0 || lower[b - 1] != ';') continue;
        if (auto value = charset_value_at(lower, at); !value.empty()) return value;
    }
    return {};
}

std::string charset_of_html_meta(std::string_view body) {
    const std::string head = common::text::lower_ascii(body.substr(0, 1024));
    for (size_t meta = head.find("<meta"); meta != std::string::npos; meta = head.find("<meta", meta + 5)) {
        const size_t end = head.find('>', meta);
        // A tag cut off by the 1024-byte limit has no closing bracket and is read up to the end of
        // head.
        const std::string tag = head.substr(meta, end == std::string::npos ? std::string::npos : end - meta);
        if (const size_t at = tag.find("charset"); at != std::string::npos)
            if (auto value = charset_value_at(tag, at); !value.empty()) return value;
    }
    return {};
}

bool is_valid_utf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        const auto c = static_cast<unsigned char>(s[i]);
        // n counts the continuation bytes and cp gathers the code point. Lead bytes C0 and C1
        // could only begin overlong forms, and F5 upward would pass U+10FFFF, so they reach the
        // final else.
        size_t n = 0;
        char32_t cp = 0;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF) {
            n = 1, cp = c & 0x1F;
        } else if (c >= 0xE0 && c <= 0xEF) {
            n = 2, cp = c & 0x0F;
        } else if (c >= 0xF0 && c <= 0xF4) {
            n = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // The last byte needed is at i + n. With E2 82 alone, n is 2 and the size is 2, so the
        // text is refused before the loop would read past its end.
        if (i + n >= s.size()) return false;  // cut off at the end
        for (size_t k = 1; k <= n; ++k) {
            const auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            // Each continuation byte adds six bits: E2 82 AC goes from 0x2 over 0x82 to 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if ((n == 2 && cp < 0x800) || (n == 3 && cp < 0x10000) || cp > 0x10FFFF ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += n + 1;
    }
    return true;
}

std::string windows1252_to_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (const char ch : bytes) {
        // The unsigned value is needed for the range tests and the table index, as char may be
        // signed. From 0xA0 up the set agrees with Unicode, so 0xE9 is its own code point and
        // becomes C3 A9.
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x80) out += ch;
        else if (c < 0xA0) append_utf8(out, kHigh[c - 0x80]);
        else append_utf8(out, c);
    }
    return out;
}

std::string body_as_utf8(std::string_view body, std::string_view content_type) {
    std::string charset = charset_of_content_type(content_type);
    if (charset.empty()) charset = charset_of_html_meta(body);
    // Accented text in a one-byte set rarely happens to form valid UTF-8, which makes validity a
    // usable guess. Plain ASCII and an empty body pass and stay unchanged.
    if (charset.empty()) return is_valid_utf8(body) ? std::string(body) : windows1252_to_utf8(body);
    if (is_utf8_label(charset)) return std::string(body);
    // Must come before iconv, which would take iso-8859-1 literally and turn bytes 0x80-0x9F into
    // control characters instead of quotes and dashes.
    if (is_latin_family(charset)) return windows1252_to_utf8(body);
    if (auto converted = iconv_to_utf8(body, charset)) return *converted;
    return windows1252_to_utf8(body);
}

}  // namespace lookup
