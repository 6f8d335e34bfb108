/*
 * Halves the processor count for the scans: 5 gives 2.5 and rounds to 2, while 7 gives 3.5 and
 * rounds to 4.
 */
#include "redudedid/support/thread_count.h"

#include <cmath>
#include <thread>

namespace redudedid {

int thread_cnt_for(unsigned processors) {
    const int half = static_cast<int>(std::nearbyint(static_cast<double>(processors) / 2.0));
    return half < 2 ? 2 : half;
}

int get_thread_cnt() { return thread_cnt_for(std::thread::hardware_concurrency()); }

}  // namespace redudedid
