// The pipeline's entry: one audio file path in, one LookupResult out.
#pragma once

#include <string>

#include "lookup/lookup_result.h"

namespace lookup {

// Blocks until every step has run (seconds to minutes: network requests and
// whole-file measurements). Failures of services and child programs only
// leave their fields empty; nothing is thrown for them.
LookupResult lookup(const std::string& path);

}  // namespace lookup
