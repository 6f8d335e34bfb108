#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/terminal_text.h"

namespace {

using common::Controls;
using common::terminal_text;

struct Case {
    std::string in, escaped, blanked;
};

TEST(TerminalText, ControlsAreReplacedEverythingElseStays) {
    for (const auto& c : std::vector<Case>{
             {"Plain title", "Plain title", "Plain title"},
             {"", "", ""},
             {"\x1b[2J\x1b]0;owned\x07", "\\x1B[2J\\x1B]0;owned\\x07", " [2J ]0;owned "},
             {"Song\nDR      = 99", "Song\\nDR      = 99", "Song DR      = 99"},
             {"a\r\nb\tc", "a\\r\\nb\\tc", "a  b c"},
             {"del\x7f", "del\\x7F", "del "},
             {"nul" + std::string(1, '\0') + "x", "nul\\x00x", "nul x"},
             // C1 controls written in UTF-8 (CSI, NEL) and as stray bytes.
             {"\xc2\x9b" "2J \xc2\x85", "\\u009B2J \\u0085", " 2J  "},
             {"\x9b" "2J", "\\x9B2J", " 2J"},
             // Letters of every script, and bytes that are not UTF-8 but no
             // control either, pass.
             {"Canción – Ölbaum 日本 \xc2\xa0", "Canción – Ölbaum 日本 \xc2\xa0", "Canción – Ölbaum 日本 \xc2\xa0"},
             {"caf\xe9", "caf\xe9", "caf\xe9"},
             {"\xc2", "\xc2", "\xc2"},
             // An overlong form of ESC is not UTF-8; its bytes are stray.
             {"\xc0\x9b", "\xc0\\x9B", "\xc0 "},
             {"back\\slash", "back\\slash", "back\\slash"},
         }) {
        EXPECT_EQ(terminal_text(c.in), c.escaped) << c.in;
        EXPECT_EQ(terminal_text(c.in, Controls::blank), c.blanked) << c.in;
        EXPECT_EQ(common::is_terminal_safe(c.in), c.in == c.escaped) << c.in;
    }
}

}  // namespace
