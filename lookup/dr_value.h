// The DR value of one file as the pipeline and the window show it: the
// meter's measuring core, called as a library on the decoded samples.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "redudedid/decoding/decoder.h"

namespace lookup {

// The meter's branch: 16-bit samples at 44100 Hz, channels unchanged.
extern const char* const kDrFilters;

// Collects the meter's branch; `value()` measures after the pass.
class DrSink : public redudedid::decoding::SampleSink {
public:
    // `seconds`, when known, lets the samples be stored without regrowing.
    explicit DrSink(std::optional<double> seconds = std::nullopt) : seconds_(seconds) {}
    void start(const redudedid::decoding::BlockFormat& format) override;
    void consume(const redudedid::decoding::SampleBlock& block) override;
    // Digits of the DR value, or "NA" with `failure` saying why (English).
    std::string value(std::string* failure = nullptr) const;

private:
    std::optional<double> seconds_;
    std::vector<float> samples_;
    int channels_ = 0;
    int rate_ = 0;
};

// Digits of the file's DR value, or "NA". Never throws; `failure`, when
// given, receives why there is no value. `codec_threads`: the decoder's own
// threads, 0 for its choice; callers that measure several files at once
// pass 1.
std::string calc_dr(const std::string& path, std::string* failure = nullptr, int codec_threads = 0);

}  // namespace lookup
