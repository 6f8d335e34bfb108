// The scan's progress on standard error: a bar redrawn in place on a
// terminal; otherwise one plain line every few seconds.
#pragma once

#include <chrono>
#include <cstdio>
#include <string>

#include "collection/collection.h"

namespace collection::cli {

class ProgressLine {
public:
    ProgressLine(std::FILE* out, bool terminal) : out_(out), terminal_(terminal) {}
    void show(const ScanProgress& p);
    // Clears the bar (terminal) before other output.
    void clear();

private:
    std::FILE* out_;
    bool terminal_;
    bool drawn_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// "1:23", "1:02:03".
std::string clock_text(double seconds);

}  // namespace collection::cli
