/*
 * Finds control characters in text that may not be valid UTF-8, and replaces or merely detects
 * them. A single walker decodes the text and hands runs of kept bytes and single controls to two
 * callbacks. Both public functions use it, so they agree on what counts as a control.
 */
#include "common/terminal_text.h"

namespace common {
namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// Length of the well-formed UTF-8 sequence that starts at `i` and its code
// point; 0 when the bytes there are not one (overlong forms, surrogates and
// values past U+10FFFF included).
size_t utf8_at(std::string_view s, size_t i, char32_t& cp) {
    // Reads without a bounds check; cont(k) has to succeed before b(k) is used for k above 0.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const size_t left = s.size() - i;
    const unsigned char c = b(0);
    const auto cont = [&](size_t k) { return k < left && (b(k) & 0xC0) == 0x80; };
    if (c < 0x80) {
        cp = c;
        return 1;
    }
    // Leads start at C2 because C0 and C1 could only begin overlong forms. C3 A9 gives (3 << 6) |
    // 0x29 = U+00E9.
    if (c >= 0xC2 && c <= 0xDF && cont(1)) {
        cp = (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
        return 2;
    }
    if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
        cp = (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
        // The lead byte alone cannot exclude everything: E0 80 80 decodes to 0 (overlong) and ED
        // A0 80 to the surrogate U+D800.
        return (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
        cp = (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) | (char32_t(b(2) & 0x3F) << 6) |
             (b(3) & 0x3F);
        return (cp >= 0x10000 && cp <= 0x10FFFF) ? 4 : 0;
    }
    return 0;
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

void append_escape(std::string& out, char32_t cp, bool utf8) {
    switch (cp) {
        case '\n': out += "\\n"; return;
        case '\r': out += "\\r"; return;
        case '\t': out += "\\t"; return;
        default: break;
    }
    if (utf8 && cp >= 0x80) {
        out += "\\u00";
    } else {
        out += "\\x";
    }
    out += kHex[(cp >> 4) & 15];
    out += kHex[cp & 15];
}

// Calls `keep(begin, length)` for each run of bytes that stays and
// `control(code, utf8)` for each control character.
template <typename Keep, typename Control>
void walk(std::string_view text, Keep keep, Control control) {
    // `run` is where the bytes not yet handed to `keep` begin.
    size_t i = 0, run = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        size_t n = utf8_at(text, i, cp);
        bool utf8 = n > 0;
        if (!utf8) {
            // Advancing by one byte lets the next byte start a sequence of its own.
            n = 1;
            cp = static_cast<unsigned char>(text[i]);
        }
        const bool stray = !utf8 && cp >= 0x80 && cp <= 0x9F;
        if ((utf8 && is_control(cp)) || stray) {
            // Pending bytes go out before the control, which keeps the output in order.
            if (i > run) keep(run, i - run);
            control(cp, utf8);
            run = i + n;
        }
        i += n;
    }
    if (text.size() > run) keep(run, text.size() - run);
}

}  // namespace

std::string terminal_text(std::string_view text, Controls controls) {
    std::string out;
    out.reserve(text.size());
    walk(
        text, [&](size_t begin, size_t length) { out.append(text.substr(begin, length)); },
        [&](char32_t cp, bool utf8) {
            // A C1 control of two bytes also becomes just one blank.
            if (controls == Controls::blank) {
                out += ' ';
            } else {
                append_escape(out, cp, utf8);
            }
        });
    return out;
}

bool is_terminal_safe(std::string_view text) {
    bool safe = true;
    walk(text, [](size_t, size_t) {}, [&](char32_t, bool) { safe = false; });
    return safe;
}

}  // namespace common
