// The DR value of one file as the pipeline and the window show it: the
// meter's measurement as a library call (redudedid/measure_file.h), as text.
#pragma once

#include <string>

#include "redudedid/measuring/measure_file.h"

namespace lookup {

// Digits of the DR value, or "NA" (no value, or a negative one) with
// `failure` saying why (English).
std::string dr_text(const redudedid::DrMeasurement& measurement, std::string* failure = nullptr);

// Digits of the file's DR value, or "NA". Never throws; `failure`, when
// given, receives why there is no value. `codec_threads`: the decoder's own
// threads, 0 for its choice; callers that measure several files at once
// pass 1. The meter's settings file is neither read nor created.
std::string calc_dr(const std::string& path, std::string* failure = nullptr, int codec_threads = 0);

}  // namespace lookup
