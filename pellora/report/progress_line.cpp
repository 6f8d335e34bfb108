/*
 * Formats the status line of a running lookup and the heading of the loudness figures as plain
 * strings, without touching a widget.
 */
#include "pellora/report/progress_line.h"

#include <algorithm>

#include "pellora/look/text_format.h"

namespace pellora {

std::string progress_line(const std::string& stage, std::optional<int> permille) {
    static const std::string ellipsis = "…";
    std::string line = stage;
    // Compared byte by byte, with the size checked first so that the offset cannot wrap below zero
    // on a short stage.
    const bool ends_with_dots = line.size() >= ellipsis.size() &&
                                line.compare(line.size() - ellipsis.size(), ellipsis.size(), ellipsis) == 0;
    if (!line.empty() && !ends_with_dots) line += ellipsis;
    if (permille && *permille >= 0) {
        // Whole percents, never ahead of the work: 99.9 % reads "99%".
        const int percent = std::min(*permille, 1000) / 10;
        // Without a stage there is no separator: 420 alone gives "42%".
        line += (line.empty() ? "" : "  ·  ") + std::to_string(percent) + "%";
    }
    return line;
}

std::string lufs_caption(std::optional<double> lra) {
    if (!lra) return "LUFS";
    return "LUFS · LRA " + fixed(*lra, 1) + " LU";
}

}  // namespace pellora
