// The shared PCRE2 patterns (common/pattern.h) under the pipeline's namespace.
#pragma once

#include "common/pattern.h"

namespace lookup {

using common::Pattern;
using common::PatternMatch;
using common::replace_all;
using common::same_ignoring_case;

}  // namespace lookup
