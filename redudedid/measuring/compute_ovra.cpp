/*
 * Computes a track's DR value, peak and RMS from blocks of about three seconds. Each block is
 * reduced to an RMS and a peak per channel, and from_stats turns these figures into the result. A
 * finished matrix is cut into blocks in place, while OvraStream gathers arriving frames into one
 * block at a time. Both use the same block scan and the same final step, so a change to the blocks
 * must be made on both sides.
 */
#include "redudedid/measuring/compute_ovra.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "redudedid/measuring/audio_math.h"
#include "redudedid/out_messages.h"

namespace redudedid {

long long ovra_block_frames(int Fs) {
    // At 44100 Hz a block has 3 * 44160 = 132480 frames; at 48000 Hz it has 144000.
    return Fs == 44100 ? 3LL * (Fs + 60) : 3LL * Fs;
}

namespace {

// Peak and dr_rms of every block, one column per channel: blocks[k * C + c].
struct BlockStats {
    std::vector<double> rms;
    std::vector<double> peak;
    std::vector<double> sum_sq;  // per channel, whole track
};

// Sum of squares and largest |y| of each channel over `rows` interleaved
// frames. C known at compile time keeps the accumulators in registers; four
// of them per channel break the dependency chain of the additions.
template <typename T, std::size_t C>
void scan_fixed(const T* p, std::size_t rows, double* acc, double* top) {
    // Four partial sums and maxima per channel, one for each of the four frames taken per round;
    // the leftover frames go into the first.
    double s[4][C] = {};
    double m[4][C] = {};
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4, p += 4 * C)
        for (std::size_t k = 0; k < 4; ++k)
            for (std::size_t c = 0; c < C; ++c) {
                const double v = p[k * C + c];
                s[k][c] += v * v;
                const double a = std::fabs(v);
                m[k][c] = a > m[k][c] ? a : m[k][c];
            }
    for (; r < rows; ++r, p += C)
        for (std::size_t c = 0; c < C; ++c) {
            const double v = p[c];
            s[0][c] += v * v;
            m[0][c] = std::max(m[0][c], std::fabs(v));
        }
    for (std::size_t c = 0; c < C; ++c) {
        // Floating-point sums depend on their order, so regrouping these additions can change the
        // last bits of the result.
        acc[c] = (s[0][c] + s[1][c]) + (s[2][c] + s[3][c]);
        top[c] = std::max(std::max(m[0][c], m[1][c]), std::max(m[2][c], m[3][c]));
    }
}

// Handles channel counts without a fixed version. Like scan_fixed it overwrites acc and top, so
// callers need not clear them between blocks.
template <typename T>
void scan_any(const T* p, std::size_t rows, std::size_t C, double* acc, double* top) {
    for (std::size_t c = 0; c < C; ++c) acc[c] = top[c] = 0.0;
    for (std::size_t r = 0; r < rows; ++r, p += C)
        for (std::size_t c = 0; c < C; ++c) {
            const double v = p[c];
            acc[c] += v * v;
            top[c] = std::max(top[c], std::fabs(v));
        }
}

template <typename T>
void scan_block(MatrixView<T> blk, double* acc, double* top) {
    switch (blk.cols) {
        case 1: scan_fixed<T, 1>(blk.data, blk.rows, acc, top); break;
        case 2: scan_fixed<T, 2>(blk.data, blk.rows, acc, top); break;
        default: scan_any(blk.data, blk.rows, blk.cols, acc, top); break;
    }
}

template <typename T>
BlockStats block_stats(MatrixView<T> Y, std::size_t B, std::size_t S) {
    const std::size_t C = Y.cols;
    BlockStats st;
    st.rms.assign(S * C, 0.0);
    st.peak.assign(S * C, 0.0);
    st.sum_sq.assign(C, 0.0);
    std::vector<double> acc(C), top(C);
    for (std::size_t k = 0; k < S; ++k) {
        // The last slice is shorter than B, as the division of the RMS by blk.rows takes into
        // account.
        const MatrixView<T> blk = Y.slice(k * B, B);
        if (blk.rows == 0) continue;  // the empty last block keeps 0 and 0
        scan_block(blk, acc.data(), top.data());
        // Full blocks divide by B; the last block by its own length.
        const double len = static_cast<double>(blk.rows);
        for (std::size_t c = 0; c < C; ++c) {
            st.rms[k * C + c] = std::sqrt(2.0 * acc[c] / len);
            st.peak[k * C + c] = top[c];
            // The plain sums are kept for the whole-track RMS, where each frame weighs the same;
            // averaging block figures would overweight a short last block.
            st.sum_sq[c] += acc[c];
        }
    }
    return st;
}

OvraResult from_stats(const BlockStats& st, std::size_t N, std::size_t C, int Fs, StructDuration* duration,
                      std::chrono::steady_clock::time_point t0);

template <typename T>
OvraResult compute(MatrixView<T> Y, int Fs, StructDuration* duration) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::size_t N = Y.rows;
    const std::size_t C = Y.cols;
    if (log_enabled(LogLevel::debug)) {
        char msg[128];
        std::snprintf(msg, sizeof msg, "compute_ovra: Y: Fs: %d ; ch: %zu ; shape: %zu ", Fs, C, N);
        ovra_log_debug(msg);
    }
    const long long block = ovra_block_frames(Fs);
    // A rate of 0 or less would give no usable block length, and 1 keeps the division below
    // defined.
    const std::size_t B = block > 0 ? static_cast<std::size_t>(block) : 1;
    // 300000 frames at 44100 Hz give 3 blocks: two of 132480 and one of 35040. When N is a
    // multiple of B the extra block is empty but still counts.
    const std::size_t S = N / B + 1;
    return from_stats(block_stats(Y, B, S), N, C, Fs, duration, t0);
}

// The DR value, peak and RMS from the blocks' figures of N frames.
OvraResult from_stats(const BlockStats& st, std::size_t N, std::size_t C, int Fs, StructDuration* duration,
                      std::chrono::steady_clock::time_point t0) {
    const std::size_t S = C > 0 ? st.rms.size() / C : 1;
    // The loudest fifth of the blocks enters the DR value, at least one: 12 blocks give 2, and 3
    // blocks give 0, raised to 1.
    std::size_t n = static_cast<std::size_t>(std::floor(static_cast<double>(S) * 0.2));
    if (n == 0) n = 1;

    OvraResult res;
    double dr_sum = 0.0;
    double peak_all = 0.0;
    std::vector<double> rms(S), peak(S);
    for (std::size_t c = 0; c < C; ++c) {
        for (std::size_t k = 0; k < S; ++k) {
            rms[k] = st.rms[k * C + c];
            peak[k] = st.peak[k * C + c];
        }
        // RMS and peak are sorted independently, so the loudest blocks and the highest peaks may
        // come from different parts of the track.
        std::sort(rms.begin(), rms.end());
        std::sort(peak.begin(), peak.end());
        double R = 0.0;
        // Squares are summed, so the result is a root mean square of the n loudest blocks and not
        // their plain mean.
        for (std::size_t i = S - n; i < S; ++i) R += rms[i] * rms[i];
        // The second highest block peak is used, so a single outlying block does not set the
        // value; with one block there is only its own peak.
        const double P2 = S >= 2 ? peak[S - 2] : peak[0];
        // A loud-block RMS of 0.25 against a peak of 1.0 gives about 12.04 dB.
        double dr = -20.0 * std::log10(std::sqrt(R / static_cast<double>(n)) / P2);
        // Near silence, a zero peak or a value beyond the 24-bit range of about 144.5 dB counts as
        // 0, and the channel still takes part in the average.
        if (R < audio_min() || !std::isfinite(dr) || std::fabs(dr) > max_dynamic(24)) dr = 0.0;
        dr_sum += dr;
        peak_all = std::max(peak_all, peak[S - 1]);
    }
    // Channel values of 12 and 13 average to 12.5, which rounds to the even 12.
    res.ovra = C > 0 ? static_cast<int>(round_half_even(dr_sum / static_cast<double>(C))) : 0;
    // Silence has a peak of 0 and gives minus infinity.
    res.dB_peak = 20.0 * std::log10(peak_all);

    double rms_mean = 0.0;
    // The channels' RMS values are averaged on the linear scale, before the conversion to
    // decibels.
    for (std::size_t c = 0; c < C; ++c)
        rms_mean += std::sqrt(2.0 * st.sum_sq[c] / static_cast<double>(N));
    rms_mean = C > 0 ? rms_mean / static_cast<double>(C) : std::nan("");
    res.dB_rms = 20.0 * std::log10(rms_mean);

    if (duration) duration->set_samples(static_cast<std::int64_t>(N), Fs);

    if (log_enabled(LogLevel::info)) {
        const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        char msg[64];
        std::snprintf(msg, sizeof msg, "compute_ovra: Clock: %2.8f", secs);
        ovra_log_info(msg);
    }
    return res;
}

}  // namespace

// Deriving from BlockStats gives the class a named type to hold, while the struct itself stays
// local to this file.
struct OvraStream::Stats : BlockStats {};

// The clock starts here, so the time logged at the end includes the wait for frames between calls.
OvraStream::OvraStream(int Fs, std::size_t channels)
    : Fs_(Fs), C_(channels), stats_(std::make_unique<Stats>()), t0_(std::chrono::steady_clock::now()) {
    const long long block = ovra_block_frames(Fs);
    B_ = block > 0 ? static_cast<std::size_t>(block) : 1;
    // One whole block is reserved up front; add never exceeds it, so the buffer does not grow
    // while frames arrive.
    buffer_.reserve(B_ * C_);
    stats_->sum_sq.assign(C_, 0.0);
}

OvraStream::~OvraStream() = default;

// Each full block is scanned as block_stats() scans it inside the whole
// matrix, so every figure comes out bit for bit the same.
void OvraStream::close_block() {
    std::vector<double> acc(C_), top(C_);
    const std::size_t rows = C_ > 0 ? buffer_.size() / C_ : 0;
    if (rows > 0) scan_block(MatrixView<float>(buffer_.data(), rows, C_), acc.data(), top.data());
    const double len = static_cast<double>(rows);
    for (std::size_t c = 0; c < C_; ++c) {
        // An empty block is stored as zeros and not skipped, since from_stats derives the block
        // count from the number of entries.
        stats_->rms.push_back(rows > 0 ? std::sqrt(2.0 * acc[c] / len) : 0.0);
        stats_->peak.push_back(rows > 0 ? top[c] : 0.0);
        if (rows > 0) stats_->sum_sq[c] += acc[c];
    }
    buffer_.clear();
}

void OvraStream::add(const float* frames, std::size_t rows) {
    while (rows > 0) {
        // With 132000 of 132480 frames buffered, 1000 new frames are split: 480 complete the block
        // and 520 start the next.
        const std::size_t room = B_ - buffer_.size() / C_;
        const std::size_t n = std::min(room, rows);
        buffer_.insert(buffer_.end(), frames, frames + n * C_);
        frames += n * C_;
        rows -= n;
        rows_ += n;
        // Closing a block as soon as it is full empties the buffer, so the next round has room and
        // the loop advances.
        if (buffer_.size() == B_ * C_) close_block();
    }
}

OvraResult OvraStream::result(StructDuration* duration) {
    // Call once, after the last frames: every call appends another block. It also runs on an empty
    // buffer, which gives the same N / B + 1 blocks as compute.
    close_block();  // the last, partial (or empty) block
    return from_stats(*stats_, rows_, C_, Fs_, duration, t0_);
}

OvraResult compute_ovra(MatrixView<float> Y, int Fs, StructDuration* duration) {
    return compute(Y, Fs, duration);
}

OvraResult compute_ovra(MatrixView<double> Y, int Fs, StructDuration* duration) {
    return compute(Y, Fs, duration);
}

OvraResult compute_ovra(const SampleMatrix& Y, int Fs, StructDuration* duration) {
    return Y.visit([&](const auto& m) { return compute(MatrixView(m), Fs, duration); });
}

}  // namespace redudedid
