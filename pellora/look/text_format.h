// Pure text rules of the window: numbers as the user sees them, the lines of
// the metadata block, and the HTML safety helpers used by every rich text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

// Rounds to `decimals` places, exact halves of the binary value going to the
// even digit (printf semantics).
std::string fixed(double value, int decimals);
// The same with an explicit sign: "+0.0", "-0.3", "-0.0" for -0.04.
std::string signed_fixed(double value, int decimals);
// Nearest integer, exact halves to even (2.5 -> 2, 9.5 -> 10).
long long round_even(double value);

// A whole number the way int() reads text: optional blanks and sign, then
// ASCII digits. Anything else (empty, "NA", "?", "12a") gives nothing.
std::optional<long long> parse_int(std::string_view text);
// Only ASCII digits, at least one.
bool is_digits(std::string_view text);

// "1,234,567"
std::string thousands(long long value);

// "FLAC  ·  34.2 MB": upper-case extension without its dot, size in MiB.
std::string file_line(std::string_view path, std::uintmax_t size_bytes);

// Up to three parts joined by "  ·  ": a DSD rate name as it is or "96,000 Hz",
// "24-bit", "Stereo" / "N ch". "—" when nothing is known.
struct RateFacts {
    std::optional<std::string> rate_name;  // e.g. "DSD64"
    std::optional<long long> rate_hz;      // 0 counts as unknown
    std::optional<long long> bit_depth;
    std::optional<long long> channels;
};
std::string sample_rate_line(const RateFacts& facts);

// "Label  ·  CAT-1", the catalogue number alone, the label alone, or "—".
std::string label_line(std::string_view label, std::string_view catno);

// "—" for an empty value.
std::string or_dash(std::string_view value);

// Escapes &, <, >, " and ' for HTML text and attribute values.
std::string html_escape(std::string_view text);
// The address when it is an absolute http or https address without blanks or
// control characters; else nothing. Only such addresses become links.
std::optional<std::string> safe_link(std::string_view url);
// Host part of an http(s) address ("https://host:8080/x" -> "host:8080").
std::string url_host(std::string_view url);

// The file name without folders and without its last extension.
std::string stem_of(std::string_view file_name);
// Lower-case extension with its dot (".flac"), or empty.
std::string extension_of(std::string_view path);

}  // namespace pellora
