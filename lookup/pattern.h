// The pipeline's regular expressions are the meter's PCRE2 patterns.
#pragma once

#include "redudedid/pattern.h"

namespace lookup {

using redudedid::Pattern;
using redudedid::PatternMatch;
using redudedid::same_ignoring_case;

}  // namespace lookup
