#include "collection/measure/analysis_version.h"

#include "lookup/provenance/provenance.h"

namespace collection {

// The provenance's rules change on their own; either change measures the
// files again. Room for a thousand provenance versions per measuring one.
int analysis_version() { return kMeasureVersion * 1000 + lookup::kProvenanceAnalysisVersion; }

}  // namespace collection
