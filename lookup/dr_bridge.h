// The DR value of one file, measured by running the meter's command-line
// entry inside this process and reading its progress line.
#pragma once

#include <string>
#include <string_view>

namespace lookup {

// Digits of the DR value, or "NA". Never throws. Runs `redudedid -f PATH`
// in-process with descriptors 1 and 2 pointed at a temporary capture file and
// standard input at /dev/null; one process-wide lock serialises every run,
// and the descriptors are restored on every path.
std::string calc_dr(const std::string& path);

// The pure part: the value from the progress line of the measured file
// ("<base name>: \t DR <digits>" at the start of a line), or "NA". A "DR"
// anywhere else in the capture (the echoed path, say) is not read.
std::string parse_dr_capture(std::string_view capture, std::string_view base_name);

}  // namespace lookup
