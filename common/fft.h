// Real-to-complex Fourier transforms through FFTW.
//
// FFTW's planner is one for the whole process and not thread-safe, so every
// plan of the process is made here, under one lock: one plan per size, made
// on first use and kept for the life of the process (a thread may still run
// one while the process exits). A transform runs the shared plan of its size
// on buffers of its own, which needs no lock.
#pragma once

#include <complex>
#include <cstddef>
#include <mutex>

namespace common {

// The lock of FFTW's planner. RealFft takes it itself; code that makes plans
// of other kinds (the MDCT of the frame grid) takes it around fftw_plan_*.
std::mutex& fftw_planner_mutex();

class RealFft {
public:
    // A transform of `size` points (at least 1).
    explicit RealFft(std::size_t size);
    ~RealFft();
    RealFft(const RealFft&) = delete;
    RealFft& operator=(const RealFft&) = delete;

    std::size_t size() const { return size_; }
    // Complex outputs: 0 Hz up to the Nyquist frequency.
    std::size_t bins() const { return size_ / 2 + 1; }

    // The `size()` inputs; filled by the caller before each run().
    double* input() { return in_; }
    // The `bins()` outputs of the last run(), unnormalised (as FFTW gives them).
    const std::complex<double>* output() const { return out_; }

    void run();

private:
    std::size_t size_;
    void* plan_;  // the shared fftw_plan of this size
    double* in_;
    std::complex<double>* out_;
};

}  // namespace common
