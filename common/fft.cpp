#include "common/fft.h"

#include <fftw3.h>

#include <map>
#include <mutex>
#include <new>

namespace common {

std::mutex& fftw_planner_mutex() {
    static std::mutex planner;
    return planner;
}

namespace {

// The process's one planner lock, and its plans by size. The table is never
// destroyed: a table destroyed at exit would drop the only pointers to plans
// FFTW still holds (LeakSanitizer reports them), while another thread may
// still be running one.
fftw_plan plan_for(std::size_t size) {
    static auto& plans = *new std::map<std::size_t, fftw_plan>;
    std::lock_guard lock(fftw_planner_mutex());
    fftw_plan& plan = plans[size];
    if (!plan) {
        // Planned on buffers of fftw_alloc's alignment, as every RealFft's
        // buffers are; FFTW_ESTIMATE leaves their contents alone.
        double* in = fftw_alloc_real(size);
        fftw_complex* out = fftw_alloc_complex(size / 2 + 1);
        if (in && out) plan = fftw_plan_dft_r2c_1d(static_cast<int>(size), in, out, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
        if (!plan) throw std::bad_alloc();
    }
    return plan;
}

}  // namespace

RealFft::RealFft(std::size_t size)
    : size_(size == 0 ? 1 : size), plan_(plan_for(size_)), in_(fftw_alloc_real(size_)),
      out_(reinterpret_cast<std::complex<double>*>(fftw_alloc_complex(bins()))) {
    if (!in_ || !out_) {
        fftw_free(in_);
        fftw_free(out_);
        throw std::bad_alloc();
    }
}

RealFft::~RealFft() {
    fftw_free(in_);
    fftw_free(out_);
}

void RealFft::run() {
    // The new-array interface: a shared plan on this transform's own buffers.
    fftw_execute_dft_r2c(static_cast<fftw_plan>(plan_), in_, reinterpret_cast<fftw_complex*>(out_));
}

}  // namespace common
