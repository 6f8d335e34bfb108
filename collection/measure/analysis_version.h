// Which analysis measured a file. A file measured by another version is
// measured again at the next scan.
#pragma once

namespace collection {

// Bumped whenever what the collection measures, or how, changes.
// 2: the loudness gating blocks of each file.
inline constexpr int kMeasureVersion = 2;

// The measuring version combined with the provenance analysis's own.
int analysis_version();

}  // namespace collection
