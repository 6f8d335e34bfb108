/*
 * Small conversions between values and the short texts the window shows, plus a few readers of
 * paths, numbers and URLs. They keep no state and can be called in any order. Readers that can
 * fail return an empty optional, while the line builders leave out absent facts. The " · "
 * separator is written only between parts in the sample rate and label lines, which fall back to a
 * dash when nothing is known.
 */
#include "pellora/look/text_format.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/text.h"

namespace pellora {

std::string fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
    return buf;
}

// The plus flag also marks zero and positive values: 1.5 with one decimal gives "+1.5".
std::string signed_fixed(double value, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%+.*f", decimals, value);
    return buf;
}

// Halves go to the even neighbour: 12.5 gives 12 and 13.5 gives 14.
long long round_even(double value) {
    // nearbyint follows the current rounding mode, which is to-nearest-even.
    return static_cast<long long>(std::nearbyint(value));
}

// Accepts surrounding white space and one sign, then digits only; " -7 " gives -7, while "NA",
// "7.5" and a lone "+" give nothing.
std::optional<long long> parse_int(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    bool negative = false;
    if (b < e && (text[b] == '+' || text[b] == '-')) {
        negative = text[b] == '-';
        ++b;
    }
    // Eighteen digits always fit in a long long, so the loop below cannot overflow. Leading zeros
    // count towards that limit.
    if (b == e || e - b > 18) return std::nullopt;
    long long value = 0;
    for (size_t i = b; i < e; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

bool is_digits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string thousands(long long value) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    std::string out;
    int n = static_cast<int>(digits.size());
    for (int i = 0; i < n; ++i) {
        // A comma goes in wherever the number of digits left is a multiple of three: 1234567 has 7
        // digits, so commas come before positions 1 and 4, giving "1,234,567". The sign is added
        // afterwards and does not shift the groups.
        if (i > 0 && (n - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return value < 0 ? "-" + out : out;
}

// Returns the last extension in lower case with its dot: "a/Song.FLAC" gives ".flac". The folder
// part is cut first, so a dot in a folder name is not mistaken for one.
std::string extension_of(std::string_view path) {
    size_t slash = path.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    // A name that only starts with a dot (".flac") has no extension.
    if (dot == std::string_view::npos || name.find_first_not_of('.') > dot) return {};
    return common::text::lower_ascii(name.substr(dot));
}

// Splits at the same dot as extension_of, so a name like ".flac" is returned whole.
std::string stem_of(std::string_view file_name) {
    size_t slash = file_name.find_last_of('/');
    std::string_view name = slash == std::string_view::npos ? file_name : file_name.substr(slash + 1);
    size_t dot = name.find_last_of('.');
    if (dot == std::string_view::npos || name.find_first_not_of('.') > dot) return std::string(name);
    return std::string(name.substr(0, dot));
}

// One MB is 1024 × 1024 bytes here: 5242880 bytes of a FLAC file read "FLAC  ·  5.0 MB".
std::string file_line(std::string_view path, std::uintmax_t size_bytes) {
    std::string ext = common::text::upper_ascii(extension_of(path));
    if (!ext.empty()) ext.erase(0, 1);
    double mb = static_cast<double>(size_bytes) / 1024.0 / 1024.0;
    return ext + "  ·  " + fixed(mb, 1) + " MB";
}

// A non-empty rate name wins over the number, and a rate of 0 counts as unknown. With 44100, 16
// and 2 and no name the line is "44,100 Hz  ·  16-bit  ·  Stereo".
std::string sample_rate_line(const RateFacts& facts) {
    std::vector<std::string> parts;
    if (facts.rate_name && !facts.rate_name->empty())
        parts.push_back(*facts.rate_name);
    else if (facts.rate_hz && *facts.rate_hz != 0)
        parts.push_back(thousands(*facts.rate_hz) + " Hz");
    if (facts.bit_depth) parts.push_back(std::to_string(*facts.bit_depth) + "-bit");
    if (facts.channels)
        parts.push_back(*facts.channels == 2 ? std::string("Stereo")
                                             : std::to_string(*facts.channels) + " ch");
    if (parts.empty()) return "—";
    std::string out = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) out += "  ·  " + parts[i];
    return out;
}

std::string label_line(std::string_view label, std::string_view catno) {
    if (catno.empty()) return or_dash(label);
    if (label.empty()) return std::string(catno);
    return std::string(label) + "  ·  " + std::string(catno);
}

std::string or_dash(std::string_view value) {
    return value.empty() ? std::string("—") : std::string(value);
}

std::string html_escape(std::string_view text) {
    return common::text::html_escape(text, common::text::Quotes::escape);
}

// The scheme is compared in lower case, but the URL is returned as it came. Something must follow
// the scheme, and a space, control character or DEL anywhere rejects the whole text.
std::optional<std::string> safe_link(std::string_view url) {
    std::string low = common::text::lower_ascii(url.substr(0, 8));
    size_t rest;
    if (low.rfind("https://", 0) == 0) rest = 8;
    else if (low.rfind("http://", 0) == 0) rest = 7;
    else return std::nullopt;
    if (url.size() <= rest) return std::nullopt;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return std::nullopt;
    return std::string(url);
}

// Cuts the scheme, then everything from the first "/", "?" or "#", then what stands before an "@".
// A port stays in the result.
std::string url_host(std::string_view url) {
    size_t scheme = url.find("://");
    std::string_view rest = scheme == std::string_view::npos ? url : url.substr(scheme + 3);
    size_t end = rest.find_first_of("/?#");
    rest = rest.substr(0, end);
    size_t at = rest.find('@');
    if (at != std::string_view::npos) rest = rest.substr(at + 1);
    return std::string(rest);
}

}  // namespace pellora
