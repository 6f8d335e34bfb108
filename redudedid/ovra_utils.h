// Batch work of the meter's command line.
#pragma once

// Folder lists, folder trees, files lists, report files and the path test.
#include "redudedid/batch_scan.h"

namespace redudedid {

// Worker threads for an album scan: half the processors, rounded half to
// even, at least 2.
int get_thread_cnt();
int thread_cnt_for(unsigned processors);

}  // namespace redudedid
