// The FFTW planner is not thread-safe: every plan of the provenance
// analysis is made under this one lock (plans are then executed freely, each
// on its caller's own buffers).
#pragma once

#include <mutex>

namespace lookup {

std::mutex& fftw_planner_mutex();

}  // namespace lookup
