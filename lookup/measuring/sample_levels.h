// Whole-file sample peak and RMS of interleaved double samples, computed the
// way FFmpeg's statistics filter (astats, reset=0) computes its "Overall"
// Peak_level and RMS_level: per channel the smallest and largest sample and
// the sum of squares in sample order, the channels' sums added in channel
// order, 20 log10 of the result, printed with "%f". Doing it here rather than
// in the filter saves most of the filter's cost (it keeps dozens of other
// statistics per sample) and gives the same text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "redudedid/decoding/decoder.h"

namespace lookup {

class SampleLevels {
public:
    // Without `rms` only the peak is kept, which needs no order among the
    // samples and goes several times faster.
    explicit SampleLevels(bool rms = true) : rms_(rms) {}
    // `frames` x `channels` interleaved values; the channel count of the
    // first call holds for the whole stream.
    void add(const double* samples, std::size_t frames, int channels);

    // "%f" of 20 log10 of the largest magnitude ("-inf" for silence);
    // empty before any sample.
    std::optional<std::string> peak_level() const;
    // "%f" of 20 log10 of the RMS over every sample of every channel
    // ("-inf" for silence); empty before any sample or without `rms`.
    std::optional<std::string> rms_level() const;

private:
    struct Channel {
        double min = 1.7976931348623157e308;
        double max = -1.7976931348623157e308;
        double sum_of_squares = 0;
        std::uint64_t count = 0;
    };
    bool rms_;
    std::vector<Channel> channels_;
};

// A branch's sink that keeps the levels of the samples it is fed.
class LevelSink : public redudedid::decoding::SampleSink {
public:
    explicit LevelSink(bool rms = true) : levels_(rms) {}
    void consume(const redudedid::decoding::SampleBlock& block) override;
    const SampleLevels& levels() const { return levels_; }

private:
    SampleLevels levels_;
};

}  // namespace lookup
