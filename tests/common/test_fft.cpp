// Runs threads: transforms of several sizes planned and run side by side.
//
// The FFT wrapper: its outputs are the discrete Fourier transform, and
// plans of any size may be made from several threads at once (FFTW's
// planner is process-wide and not thread-safe; the wrapper holds its one
// lock). The ThreadSanitizer job runs this program whole.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <thread>
#include <vector>

#include "common/fft.h"

namespace {

// The transform by its definition, for comparison.
std::vector<std::complex<double>> naive_dft(const std::vector<double>& x) {
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n / 2 + 1);
    for (std::size_t k = 0; k < out.size(); ++k)
        for (std::size_t t = 0; t < n; ++t)
            out[k] += x[t] * std::polar(1.0, -2.0 * std::numbers::pi * static_cast<double>(k * t) / static_cast<double>(n));
    return out;
}

// Some signal of `n` points: two sines and an offset.
std::vector<double> signal(std::size_t n, double phase) {
    std::vector<double> x(n);
    for (std::size_t t = 0; t < n; ++t)
        x[t] = 0.25 + std::sin(0.7 * static_cast<double>(t) + phase) + 0.5 * std::cos(2.1 * static_cast<double>(t));
    return x;
}

// The largest difference between the wrapper's output for `x` and the definition's.
double error_of(common::RealFft& fft, const std::vector<double>& x) {
    std::copy(x.begin(), x.end(), fft.input());
    fft.run();
    const auto expected = naive_dft(x);
    double worst = 0;
    for (std::size_t k = 0; k < fft.bins(); ++k) worst = std::max(worst, std::abs(fft.output()[k] - expected[k]));
    return worst;
}

TEST(RealFft, GivesTheDiscreteFourierTransform) {
    for (std::size_t n : {1u, 2u, 7u, 8u, 100u, 1024u}) {
        common::RealFft fft(n);
        EXPECT_EQ(fft.size(), n);
        EXPECT_EQ(fft.bins(), n / 2 + 1);
        EXPECT_LT(error_of(fft, signal(n, 0.3)), 1e-9 * static_cast<double>(n)) << n;
        // Each transform of a size shares the plan but not the buffers.
        common::RealFft other(n);
        EXPECT_LT(error_of(other, signal(n, 1.1)), 1e-9 * static_cast<double>(n)) << n;
        EXPECT_LT(error_of(fft, signal(n, 0.3)), 1e-9 * static_cast<double>(n)) << n;
    }
}

TEST(RealFft, PlansFromSeveralThreadsAtOnce) {
    // Sizes no other test planned, so that the threads make the plans.
    const std::vector<std::size_t> sizes{96, 160, 224, 288, 352, 416, 480, 544};
    std::vector<double> worst(sizes.size() * 2, 0.0);
    {
        std::vector<std::jthread> threads;
        for (std::size_t i = 0; i < worst.size(); ++i) {
            threads.emplace_back([&, i] {
                // Two threads meet on each size; each also makes every other size.
                for (std::size_t round = 0; round < sizes.size(); ++round) {
                    const std::size_t n = sizes[(i / 2 + round) % sizes.size()];
                    common::RealFft fft(n);
                    worst[i] = std::max(worst[i], error_of(fft, signal(n, static_cast<double>(i))));
                }
            });
        }
    }
    for (std::size_t i = 0; i < worst.size(); ++i) EXPECT_LT(worst[i], 1e-6) << i;
}

}  // namespace
