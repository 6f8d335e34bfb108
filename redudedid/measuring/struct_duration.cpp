/*
 * Cuts a length down to whole seconds and splits it into minutes and seconds; minutes run past 59
 * because there is no hour field.
 */
#include "redudedid/measuring/struct_duration.h"

#include <cmath>
#include <cstdio>

namespace redudedid {

void StructDuration::set_samples(std::int64_t samples, int Fs) {
    const double seconds = static_cast<double>(samples) * (1.0 / static_cast<double>(Fs));
    // Toward zero; a rate of 0 gives no usable length.
    const long long total = std::isfinite(seconds) ? static_cast<long long>(seconds) : 0;
    // 10893000 samples at 44100 Hz make 247 whole seconds, so 4 and 7.
    tm_min = total / 60;
    tm_sec = static_cast<int>(total % 60);
}

std::string StructDuration::to_str() const {
    char buf[48];
    std::snprintf(buf, sizeof buf, "%lld:%02d", tm_min, tm_sec);
    return buf;
}

}  // namespace redudedid
