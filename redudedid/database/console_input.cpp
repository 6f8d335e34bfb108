/*
 * Prompts go out through direct writes and answers come back as whole lines, with end of input
 * kept apart from an empty answer.
 */
#include "redudedid/database/console_input.h"

#include <unistd.h>

#include <cerrno>
#include <iostream>

namespace redudedid {

void write_prompt(std::string_view text) {
    // One write on descriptor 1, like every line of the output stream.
    while (!text.empty()) {
        const ssize_t n = ::write(1, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        // A write may take only part of the text; the loop then sends the rest.
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

std::optional<std::string> read_answer(std::string_view prompt) {
    write_prompt(prompt);
    std::string line;
    if (!std::getline(std::cin, line)) return std::nullopt;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

}  // namespace redudedid
