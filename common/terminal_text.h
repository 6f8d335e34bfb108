// Outside text (tags, file names, replies of web services) on its way to a
// terminal or into a plain-text report.
//
// A terminal acts on control characters: an ESC sequence in a tag can clear
// the screen or retitle the window, and a line break in a file name forges
// a line of output. These helpers replace every control character of the
// text: the C0 controls (tab, line feed and carriage return included), DEL
// and the C1 controls U+0080..U+009F. A byte that is not part of valid
// UTF-8 and lies in 0x80..0x9F counts as a C1 control too, since terminals
// that are not in UTF-8 mode take it as one; other bytes, valid UTF-8 or
// not, pass unchanged. A format whose own markup uses tabs or line breaks
// adds them after the outside text has been through here.
#pragma once

#include <string>
#include <string_view>

namespace common {

enum class Controls {
    escape,  // a visible escape: \n, \r, \t; \xHH for the other C0 controls,
             // DEL and stray bytes; \uHHHH for a C1 control written in UTF-8
    blank,   // one blank per control character, for table cells and titles
};

std::string terminal_text(std::string_view text, Controls controls = Controls::escape);

// True when terminal_text would change nothing.
bool is_terminal_safe(std::string_view text);

}  // namespace common
