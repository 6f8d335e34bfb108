// A track length as whole minutes and seconds, for reports.
#pragma once

#include <cstdint>
#include <string>

namespace redudedid {

struct StructDuration {
    long long tm_min = 0;
    int tm_sec = 0;

    // Total seconds = samples * (1 / Fs), cut toward zero.
    void set_samples(std::int64_t samples, int Fs);
    // Minutes without leading zeros, a colon, two-digit seconds: 4:07, 61:30.
    std::string to_str() const;
};

}  // namespace redudedid
