// Answers typed by the user of the database dialogues. End of input (a closed
// or absent standard input) is reported as nothing, so every dialogue can stop
// at once instead of asking again.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace redudedid {

// Writes `text` to the output stream without a line end.
void write_prompt(std::string_view text);

// Writes `prompt`, then reads one line of standard input (without its line
// end); nothing at end of input.
std::optional<std::string> read_answer(std::string_view prompt);

}  // namespace redudedid
