// A short Spanish paragraph on the measured figures of one file: DR band,
// headroom, true peak, loudness, resolution, and the DR against the
// documented pressings of the same album. Pure: no input or output.
#pragma once

#include <string>

#include "lookup/record/lookup_result.h"

namespace lookup {

// Reads dr, peak_dbfs, true_peak, lufs, sample_rate, bit_depth, the dr of
// each dr_comparisons entry, and the provenance (an upsampled, padded or
// lossy-origin file gets a resolution sentence that says so instead of the
// praise of its container). Empty text when nothing applies.
std::string technical_interpretation(const LookupResult& record);

}  // namespace lookup
