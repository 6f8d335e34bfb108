/*
 * Formats a scan's progress and writes it to the given stream, at most once per interval. On a
 * terminal the same line is redrawn with a bar in front; elsewhere each update is a line of its
 * own. The time of the last output and whether anything was drawn carry over between calls, and
 * clearing relies on them too.
 */
#include "collection/cli/progress_line.h"

#include <cmath>

#include "collection/exports/terminal_report.h"
#include "common/text.h"

namespace collection::cli {

std::string clock_text(double seconds) {
    // Negative times count as zero, and rounding comes before the split, so 59.6 becomes 60 and
    // prints as "1:00".
    const long long s = static_cast<long long>(std::llround(std::max(0.0, seconds)));
    char text[32];
    if (s >= 3600)
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", s / 3600, s / 60 % 60, s % 60);
    else
        std::snprintf(text, sizeof text, "%lld:%02lld", s / 60, s % 60);
    return text;
}

void ProgressLine::show(const ScanProgress& p) {
    const auto now = std::chrono::steady_clock::now();
    const auto every = terminal_ ? std::chrono::milliseconds(200) : std::chrono::milliseconds(5000);
    // The first call always prints; later ones inside the interval are dropped, not queued.
    if (drawn_ && now - last_ < every) return;
    last_ = now;
    std::string rate = common::text::format_number("%.1f", p.files_per_second);
    for (char& c : rate)
        if (c == '.') c = ',';
    std::string line = spanish_count(p.files_done) + "/" + spanish_count(p.files_total) + " archivos · " +
                       spanish_count(p.albums_done) + "/" + spanish_count(p.albums_total) + " álbumes · " + rate +
                       " archivos/s";
    if (p.seconds_left) line += " · quedan " + clock_text(*p.seconds_left);
    if (terminal_) {
        const int width = 24;
        const double share = p.files_total > 0 ? static_cast<double>(p.files_done) / static_cast<double>(p.files_total) : 0;
        // Truncated, so 99 of 100 files fill 23 of the 24 cells and the bar is full only when all
        // are done.
        const int filled = static_cast<int>(share * width);
        std::string bar = "[";
        for (int i = 0; i < width; ++i) bar += i < filled ? "#" : "-";
        bar += "] ";
        // Returns to the line's start and erases it, so a shorter text leaves no remains of a
        // longer one.
        std::fprintf(out_, "\r\033[K%s%s", bar.c_str(), line.c_str());
    } else {
        std::fprintf(out_, "%s\n", line.c_str());
    }
    // The redrawn line has no newline, so a buffered stream would hold it back without this.
    std::fflush(out_);
    drawn_ = true;
}

void ProgressLine::clear() {
    if (terminal_ && drawn_) std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
}

}  // namespace collection::cli
