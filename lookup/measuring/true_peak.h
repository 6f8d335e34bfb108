// True (inter-sample) peak of a stream: the samples oversampled by 4 below
// 96 kHz and by 2 below 192 kHz through a Kaiser-windowed sinc interpolator
// of 16 taps a phase; from 192 kHz on, the sample peak itself.
//
// Most of the stream is never interpolated: a stretch whose largest sample
// times the interpolator's largest gain (the sum of a phase's absolute
// taps) cannot beat the peak found so far cannot hold the true peak either,
// an exact bound. What is interpolated runs through a loop the compiler
// vectorises.
#pragma once

#include <cstddef>
#include <vector>

namespace lookup {

class TruePeakMeter {
public:
    TruePeakMeter(int sample_rate, int channels);

    // `frames` x `channels` interleaved values, full scale at 1.0.
    void add(const double* interleaved, std::size_t frames);

    // Largest magnitude of the oversampled signal and of the samples (linear,
    // 0 before any sample).
    double peak() const;

    int factor() const { return factor_; }

    static constexpr int kTaps = 16;       // per phase
    static constexpr std::size_t kStretch = 256;  // samples judged by one bound

private:
    void flush_channel(std::size_t c, std::size_t count);

    int factor_;
    int channels_;
    // Per phase 1 .. factor-1 (phase 0 is the sample itself).
    std::vector<float> taps_;
    float gain_bound_ = 1.0f;
    float peak_ = 0.0f;
    // Per channel: the last kTaps - 1 samples before the pending points'
    // samples, then those; a point is interpolated once the kTaps / 2
    // samples after it are known.
    std::vector<std::vector<float>> pending_;
};

}  // namespace lookup
