// Loudness figures of one file from the decoding pass, all from one branch
// of the native stream as doubles:
//   integrated loudness and loudness range  EBU R128, as libebur128 computes
//                                           them (gated_loudness.h)
//   the gating blocks' summary              for album loudness (loudness_blocks.h)
//   true peak                               our oversampling meter (true_peak.h)
//   sample peak and RMS                     the samples themselves (sample_levels.h)
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lookup/measuring/gated_loudness.h"
#include "lookup/measuring/loudness_blocks.h"
#include "lookup/measuring/sample_levels.h"
#include "lookup/measuring/true_peak.h"
#include "redudedid/decoding/decoder.h"

namespace lookup {

struct LoudnessInfo {
    std::optional<double> peak_dbfs;  // highest sample peak, dBFS
    std::optional<double> rms_db;     // RMS over the whole file, dB
    std::optional<double> lufs;       // integrated loudness
    std::optional<double> true_peak;  // dBFS
    std::optional<double> lra;        // loudness range, LU
    // The gating blocks behind `lufs`, from which the loudness of several
    // files together is computed (album_loudness).
    std::optional<LoudnessBlocks> blocks;
};

// The figures as texts, before rounding, as the meters print them ("%f").
struct LoudnessTexts {
    std::optional<std::string> lufs;
    std::optional<std::string> lra;
    std::optional<std::string> true_peak;    // dB of the oversampled peak
    std::optional<std::string> sample_peak;  // dB of the largest sample
    std::optional<std::string> rms;          // dB of the RMS over the whole file
};

// Rate from which the true peak is no longer oversampled, so that the sample
// peak bounds it from below.
inline constexpr int kTruePeakRate = 192000;

// The four figures, rounded to one decimal. In the order lufs, true peak,
// sample peak, RMS, a figure that is not a finite number (silence: -inf)
// ends the reading there. At 192 kHz and above (`stream_rate`) the true
// peak is at least the sample peak. The loudness range, rounded alike, is
// read on its own.
LoudnessInfo loudness_of(const LoudnessTexts& texts, int stream_rate);

// The branch's sink: fed the native stream as doubles (kLoudnessBranch);
// read `result()` after the pass.
class LoudnessMeter : public redudedid::decoding::SampleSink {
public:
    explicit LoudnessMeter(int stream_rate);
    ~LoudnessMeter() override;
    LoudnessMeter(const LoudnessMeter&) = delete;
    LoudnessMeter& operator=(const LoudnessMeter&) = delete;

    void start(const redudedid::decoding::BlockFormat& format) override;
    void consume(const redudedid::decoding::SampleBlock& block) override;

    LoudnessTexts texts() const;
    LoudnessInfo result() const;

    // Feeds interleaved doubles directly (tests, benchmarks); the first
    // call fixes the layout when start() was not called.
    void add(const double* interleaved, std::size_t frames, int channels, int rate);

private:
    void open(int rate, int channels);

    int stream_rate_;
    int channels_ = 0;
    std::unique_ptr<GatedLoudness> gated_;
    std::unique_ptr<TruePeakMeter> true_peak_;
    SampleLevels levels_;
};

// The loudness branch of a pass: the native stream as doubles, no filters.
redudedid::decoding::Branch loudness_branch(redudedid::decoding::SampleSink& sink);

// Decodes the file once for the loudness alone. Throws
// redudedid::decoding::DecodeError when it cannot be decoded.
LoudnessInfo analyze_loudness(const std::string& path);

// A decimal text rounded to one decimal place, exact halves to the even
// digit ("-0.25" -> -0.2, "-14.26" -> -14.3); empty when not a number.
std::optional<double> round_decimal_1(std::string_view text);

}  // namespace lookup
