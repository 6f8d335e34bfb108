// The shared text helpers (common/text.h) under the pipeline's short name:
// `text::trim`, `text::contains_ignoring_case` and so on.
#pragma once

#include "common/text.h"

namespace lookup {
namespace text = common::text;
}  // namespace lookup
