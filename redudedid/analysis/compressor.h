// The test compressor: a static, odd-symmetric gain curve that leaves quiet
// levels alone and pulls full scale down by `maxDB`, applied through a smooth
// spline of the curve, then normalised to full scale.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "redudedid/analysis/cubic_spline.h"
#include "redudedid/measuring/sample_matrix.h"
#include "redudedid/measuring/sample_view.h"

namespace redudedid {

class DynCompressor {
public:
    double maxDB = -3.0;        // gain in dB at full scale
    double linear_limit = 0.3;  // levels up to this are left unchanged

    // Sets both fields from a modality (very_soft|v, soft|s, medium|m, hard|h,
    // very_hard|vh; anything else counts as soft) and returns the line
    // "%f %f " of the two values, which the caller writes to the output stream.
    std::string set_compression_modality(std::string_view modality);

    // The transfer curve at level x in -1..1.
    double c_fun(double x) const;
    std::vector<double> c_fun(std::span<const double> x) const;

    // The spline through the curve at -1.0, -0.9, ..., 1.0.
    CubicSpline transfer_spline() const;

    // Every sample through the spline, then divided by the largest absolute
    // result so that the peak is exactly 1. A result without any non-zero
    // sample (a silent track) is returned as it is, all zeros.
    // Keeps the shape and the precision of the input.
    SampleMatrix dyn_compressor(const SampleView& samples, int rate) const;
};

}  // namespace redudedid
