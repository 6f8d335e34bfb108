// The DR value of one decoded track (called OVRA inside the meter), its
// sample peak and its RMS level.
#pragma once

#include "redudedid/sample_matrix.h"
#include "redudedid/struct_duration.h"

namespace redudedid {

struct OvraResult {
    int ovra = 0;         // the track's DR, may be negative or 0
    double dB_peak = 0;   // dBFS of the absolute sample peak, -inf for silence
    double dB_rms = 0;    // whole-track RMS in dB (a full-scale sine reads 0), NaN without frames
};

// Block length in frames: 132480 at 44100 Hz, else 3 * Fs.
long long ovra_block_frames(int Fs);

// Never fails: silence gives 0 and -inf, an empty matrix 0, -inf and NaN.
// `duration`, when given, is set from the frame count and Fs.
OvraResult compute_ovra(const SampleMatrix& Y, int Fs, StructDuration* duration = nullptr);
OvraResult compute_ovra(MatrixView<float> Y, int Fs, StructDuration* duration = nullptr);
OvraResult compute_ovra(MatrixView<double> Y, int Fs, StructDuration* duration = nullptr);

}  // namespace redudedid
