/*
 * Applies a fixed gain curve to a track and scales the result back to full scale. A modality first
 * sets the two fields that shape the curve; c_fun evaluates it exactly, and transfer_spline
 * samples it at 21 levels. dyn_compressor then sends each sample through that spline, so c_fun
 * runs 21 times however long the track is. The spline is rebuilt on each call, so a changed field
 * takes effect at the next one.
 */
#include "redudedid/analysis/compressor.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>

#include "redudedid/out_messages.h"

namespace redudedid {

std::string DynCompressor::set_compression_modality(std::string_view modality) {
    struct Row {
        std::string_view name, short_name;
        double max_db, limit;
    };
    static constexpr Row kRows[] = {
        {"very_soft", "v", -2.0, 0.5}, {"soft", "s", -3.0, 0.3},       {"medium", "m", -5.0, 0.3},
        {"hard", "h", -7.0, 0.3},      {"very_hard", "vh", -9.0, 0.2},
    };
    // Set before the search so that an unknown name cannot leave the values of an earlier call in
    // place.
    maxDB = -3.0;
    linear_limit = 0.3;
    for (const Row& r : kRows) {
        if (modality == r.name || modality == r.short_name) {
            maxDB = r.max_db;
            linear_limit = r.limit;
        }
    }
    char buf[96];
    std::snprintf(buf, sizeof buf, "%f %f ", maxDB, linear_limit);
    return buf;
}

double DynCompressor::c_fun(double x) const {
    const double ax = std::fabs(x);
    if (ax <= linear_limit) return x;
    // The gain in dB is a straight line in |x|, 0 at linear_limit and maxDB at 1. For medium, a =
    // 5 / -0.7 = -7.14 and b = 2.14, so level 1 gets -5 dB, a factor of about 0.56.
    const double a = -maxDB / (linear_limit - 1.0);
    const double b = -a * linear_limit;
    return x * std::pow(10.0, (a * ax + b) / 20.0);
}

std::vector<double> DynCompressor::c_fun(std::span<const double> x) const {
    std::vector<double> out(x.size());
    std::transform(x.begin(), x.end(), out.begin(), [this](double v) { return c_fun(v); });
    return out;
}

CubicSpline DynCompressor::transfer_spline() const {
    std::vector<double> knots(21), values(21);
    for (int i = 0; i < 21; ++i) {
        knots[i] = static_cast<double>(i - 10) / 10.0;  // exact 0.0 and ±1.0
        values[i] = c_fun(knots[i]);
    }
    return CubicSpline(std::move(knots), std::move(values));
}

SampleMatrix DynCompressor::dyn_compressor(const SampleView& samples, int /*rate*/) const {
    const auto started = std::chrono::steady_clock::now();
    const CubicSpline spline = transfer_spline();
    SampleMatrix result = samples.visit([&](const auto& s) {
        using T = std::remove_const_t<std::remove_pointer_t<decltype(s.data)>>;
        Matrix<T> out(s.frames, s.channels);
        double peak = 0.0;
        for (std::size_t f = 0; f < s.frames; ++f) {
            for (std::size_t c = 0; c < s.channels; ++c) {
                const double v = spline(static_cast<double>(s(f, c)));
                out(f, c) = static_cast<T>(v);
                // The peak is taken after the cast to T, so the division below turns that stored
                // value into exactly 1 or -1.
                peak = std::max(peak, std::fabs(static_cast<double>(out(f, c))));
            }
        }
        if (peak > 0.0) {
            for (T& v : out.data) v = static_cast<T>(static_cast<double>(v) / peak);
        }
        return SampleMatrix(std::move(out));
    });
    char buf[64];
    std::snprintf(buf, sizeof buf, "dyn_compressor: Clock: %2.8f",
                  std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
    ovra_log_info(buf);
    return result;
}

}  // namespace redudedid
