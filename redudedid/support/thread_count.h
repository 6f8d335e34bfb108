// How many worker threads the meter's scans use.
#pragma once

namespace redudedid {

// Worker threads for an album scan: half the processors, rounded half to
// even, at least 2.
int get_thread_cnt();
int thread_cnt_for(unsigned processors);

}  // namespace redudedid
