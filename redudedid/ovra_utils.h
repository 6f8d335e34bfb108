// Batch work of the meter's command line.
#pragma once

namespace redudedid {

// Worker threads for an album scan: half the processors, rounded half to
// even, at least 2.
int get_thread_cnt();
int thread_cnt_for(unsigned processors);

}  // namespace redudedid
