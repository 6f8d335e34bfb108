// The DR value of one decoded track (called OVRA inside the meter), its
// sample peak and its RMS level.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <vector>

#include "redudedid/measuring/sample_matrix.h"
#include "redudedid/measuring/struct_duration.h"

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

// The same figures, bit for bit, computed while the frames arrive: only one
// block is held at a time, never the whole track.
class OvraStream {
public:
    OvraStream(int Fs, std::size_t channels);  // channels > 0
    ~OvraStream();
    OvraStream(const OvraStream&) = delete;
    OvraStream& operator=(const OvraStream&) = delete;

    void add(const float* frames, std::size_t rows);  // interleaved, in order
    std::size_t rows() const { return rows_; }
    // Once, after the last frames.
    OvraResult result(StructDuration* duration = nullptr);

private:
    struct Stats;
    void close_block();
    int Fs_;
    std::size_t C_;
    std::size_t B_ = 1;
    std::size_t rows_ = 0;
    std::vector<float> buffer_;
    std::unique_ptr<Stats> stats_;
    std::chrono::steady_clock::time_point t0_;
};
OvraResult compute_ovra(MatrixView<float> Y, int Fs, StructDuration* duration = nullptr);
OvraResult compute_ovra(MatrixView<double> Y, int Fs, StructDuration* duration = nullptr);

}  // namespace redudedid
