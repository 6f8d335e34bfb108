// The pipeline's entry: one audio file path in, one LookupResult out.
#pragma once

#include <functional>
#include <string>

#include "lookup/acoustid.h"
#include "lookup/lookup_result.h"
#include "lookup/measurements.h"

namespace lookup {

// Blocks until every step has run (seconds to minutes: network requests and
// whole-file measurements). Failures of services and child programs only
// leave their fields empty; nothing is thrown for them.
LookupResult lookup(const std::string& path);

// The same with replaceable parts (tests, benchmarks).
struct LookupOptions {
    // Empty: the fingerprint of the file's decoding pass.
    std::function<Fingerprint(const std::string& path)> fingerprint;
    MeasurementJobs measurements = default_measurement_jobs();
};
LookupResult lookup(const std::string& path, const LookupOptions& options);

}  // namespace lookup
