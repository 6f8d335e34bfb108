// The MDCT the frame-grid searches analyse decoded PCM with, the
// transform lossy codecs code their frames in.
#pragma once

#include <fftw3.h>

#include <array>
#include <cmath>
#include <mutex>
#include <numbers>

#include "common/fft.h"

namespace lookup {

// An MDCT of 2N windowed samples as the DCT-IV of N folded ones, scaled to
// keep the rounding noise's variance (orthonormal). The DCT-IV is computed
// through a complex FFT of N/2 points between two twiddles, several times
// faster than FFTW's own DCT-IV of N points.
template <int N>
class FrameMdct {
public:
    FrameMdct() : in_(fftw_alloc_complex(N / 2)), out_(fftw_alloc_complex(N / 2)) {
        static fftw_plan plan = [] {
            std::lock_guard lock(common::fftw_planner_mutex());
            fftw_complex* a = fftw_alloc_complex(N / 2);
            fftw_complex* b = fftw_alloc_complex(N / 2);
            // Estimated, not measured: measuring costs more than it saves
            // over one file's search.
            fftw_plan p = fftw_plan_dft_1d(N / 2, a, b, FFTW_FORWARD, FFTW_ESTIMATE);
            fftw_free(a);
            fftw_free(b);
            return p;
        }();
        plan_ = plan;
        static const Twiddles twiddles;
        twiddles_ = &twiddles;
    }
    ~FrameMdct() {
        fftw_free(in_);
        fftw_free(out_);
    }
    FrameMdct(const FrameMdct&) = delete;
    FrameMdct& operator=(const FrameMdct&) = delete;

    // The N coefficients of x[0 .. 2N - 1] under window w.
    const double* run(const double* x, const double* w) {
        constexpr int h = N / 2;
        // (a, b, c, d) -> (-c reversed - d, a - b reversed)
        for (int n = 0; n < h; ++n) {
            const int c = 3 * h - 1 - n, d = 3 * h + n;
            folded_[static_cast<std::size_t>(n)] = -x[c] * w[c] - x[d] * w[d];
            const int a = n, b = N - 1 - n;
            folded_[static_cast<std::size_t>(h + n)] = x[a] * w[a] - x[b] * w[b];
        }
        // DCT-IV: pair sample 2n with sample N - 1 - 2n as one complex value.
        const auto& t = *twiddles_;
        for (int n = 0; n < h; ++n) {
            const double re = folded_[static_cast<std::size_t>(2 * n)], im = folded_[static_cast<std::size_t>(N - 1 - 2 * n)];
            const double cr = t.pre[static_cast<std::size_t>(n)][0], ci = t.pre[static_cast<std::size_t>(n)][1];
            in_[n][0] = re * cr - im * ci;
            in_[n][1] = re * ci + im * cr;
        }
        fftw_execute_dft(plan_, in_, out_);
        const double scale = std::sqrt(2.0 / N);
        for (int k = 0; k < h; ++k) {
            const double cr = t.post[static_cast<std::size_t>(k)][0], ci = t.post[static_cast<std::size_t>(k)][1];
            const double re = out_[k][0] * cr - out_[k][1] * ci, im = out_[k][0] * ci + out_[k][1] * cr;
            coefficients_[static_cast<std::size_t>(2 * k)] = scale * re;
            coefficients_[static_cast<std::size_t>(N - 1 - 2 * k)] = -scale * im;
        }
        return coefficients_.data();
    }

private:
    struct Twiddles {
        Twiddles() {
            for (int n = 0; n < N / 2; ++n) {
                const double a = -std::numbers::pi * (4 * n + 1) / (4.0 * N), b = -std::numbers::pi * n / N;
                pre[static_cast<std::size_t>(n)] = {std::cos(a), std::sin(a)};
                post[static_cast<std::size_t>(n)] = {std::cos(b), std::sin(b)};
            }
        }
        std::array<std::array<double, 2>, N / 2> pre{}, post{};
    };
    fftw_plan plan_;
    const Twiddles* twiddles_;
    fftw_complex* in_;
    fftw_complex* out_;
    std::array<double, N> folded_{};
    std::array<double, N> coefficients_{};
};

}  // namespace lookup
