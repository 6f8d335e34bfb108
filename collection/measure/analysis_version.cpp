#include "collection/measure/analysis_version.h"

namespace collection {

int analysis_version() { return kMeasureVersion; }

}  // namespace collection
