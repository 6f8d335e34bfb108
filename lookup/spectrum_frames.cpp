/*
 * Turns a stream of samples into columns of power spectral density, one per segment of kSegment
 * samples, with segment starts kHop apart. feed() gathers samples in pending_, windows each full
 * segment into the FFT input and calls transform_segment(), which appends a column to blocks_. The
 * plan, the window and its energy are shared by the process, while each object owns its FFT
 * buffers. One non-finite sample empties the result for good.
 */
#include "lookup/spectrum_frames.h"

#include <fftw3.h>

#include <cmath>
#include <mutex>
#include <numbers>

namespace lookup {
namespace {

// One real-to-complex plan of kSegment points for the whole process, made
// once (the FFTW planner is not thread-safe) and executed on each caller's
// own buffers, which fftw_alloc gives the plan's alignment.
fftw_plan shared_plan() {
    static std::mutex planner;
    static fftw_plan plan = nullptr;
    std::lock_guard lock(planner);
    if (!plan) {
        double* in = fftw_alloc_real(SpectrumFrames::kSegment);
        fftw_complex* out = fftw_alloc_complex(SpectrumFrames::kBins);
        // These buffers serve planning alone and can be freed at once, because transform_segment()
        // passes its own to the execute call.
        plan = fftw_plan_dft_r2c_1d(SpectrumFrames::kSegment, in, out, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
    }
    return plan;
}

// Dividing by kSegment, not kSegment - 1, gives the periodic window: w[0] is 0 and the middle
// value is 1, but the last is not quite 0.
const std::vector<double>& hann() {
    static const std::vector<double> window = [] {
        std::vector<double> w(SpectrumFrames::kSegment);
        for (int n = 0; n < SpectrumFrames::kSegment; ++n)
            w[n] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * n / SpectrumFrames::kSegment);
        return w;
    }();
    return window;
}

double window_energy() {
    static const double energy = [] {
        double sum = 0;
        for (double v : hann()) sum += v * v;
        return sum;
    }();
    return energy;
}

}  // namespace

struct SpectrumFrames::Fft {
    double* in = fftw_alloc_real(kSegment);
    fftw_complex* out = fftw_alloc_complex(kBins);
    ~Fft() {
        fftw_free(in);
        fftw_free(out);
    }
};

SpectrumFrames::SpectrumFrames() : fft_(std::make_unique<Fft>()) { pending_.reserve(kSegment + 65536); }
SpectrumFrames::~SpectrumFrames() = default;

void SpectrumFrames::feed(std::span<const float> samples) {
    total_ += samples.size();
    if (!finite_) return;
    for (float s : samples)
        if (!std::isfinite(s)) {
            // Columns already made are dropped too, and later calls only add to total_.
            finite_ = false;
            blocks_.clear();
            columns_ = 0;
            return;
        }
    pending_.insert(pending_.end(), samples.begin(), samples.end());
    size_t start = 0;
    while (pending_.size() - start >= static_cast<size_t>(kSegment)) {
        double mean = 0;
        for (int n = 0; n < kSegment; ++n) mean += pending_[start + n];
        mean /= kSegment;
        const auto& w = hann();
        // Taking the mean off before windowing keeps a constant offset from leaking into the
        // lowest bins.
        for (int n = 0; n < kSegment; ++n) fft_->in[n] = (pending_[start + n] - mean) * w[n];
        transform_segment();
        start += kHop;
    }
    // The tail stays for the next call, so the columns do not depend on how the caller cuts the
    // stream.
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(start));
}

void SpectrumFrames::transform_segment() {
    fftw_execute_dft_r2c(shared_plan(), fft_->in, fft_->out);
    // Dividing by rate times window energy makes the result a density per Hz at 44100 Hz.
    const double scale = 1.0 / (44100.0 * window_energy());
    // Full blocks stay where they are, so growth never copies earlier columns. The new memory is
    // uninitialised, and the loop below fills each bin of its column.
    if (columns_ % kBlockColumns == 0) blocks_.push_back(std::make_unique_for_overwrite<float[]>(kBlockColumns * kBins));
    float* column = blocks_.back().get() + (columns_ % kBlockColumns) * kBins;
    for (int k = 0; k < kBins; ++k) {
        double re = fft_->out[k][0], im = fft_->out[k][1];
        double power = (re * re + im * im) * scale;
        if (k != 0 && k != kBins - 1) power *= 2;  // one-sided: both halves but DC and Nyquist
        // The small floor keeps silent bins above zero, so a logarithm of them stays finite.
        column[k] = static_cast<float>(power + 1e-10);
    }
    ++columns_;
}

}  // namespace lookup
