// Loudness figures of one file from the decoding pass: the EBU R128 meter
// (integrated loudness), the whole-file statistics filter (sample peak, RMS)
// and the true peak, each read from the filters' frame metadata.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "redudedid/decoding/decoder.h"

namespace lookup {

struct LoudnessInfo {
    std::optional<double> peak_dbfs;  // highest sample peak, dBFS
    std::optional<double> rms_db;     // RMS over the whole file, dB
    std::optional<double> lufs;       // integrated loudness
    std::optional<double> true_peak;  // dBFS
    std::optional<double> lra;        // loudness range, LU
};

// The two branches of the loudness, both fed the native stream.
//  - kLoudnessFilters: ebur128 (integrated loudness, loudness range) followed by astats
//    (sample peak and RMS over the whole file, never reset).
//  - kTruePeakFilters: the ebur128 true-peak path made visible: the samples
//    as doubles resampled to 192 kHz with the resampler's default settings,
//    whose largest magnitude is the true peak. ebur128 reports it only as a
//    linear figure with three decimals, too coarse for quiet files.
extern const char* const kLoudnessFilters;
extern const char* const kTruePeakFilters;

// Rate from which the true-peak path no longer oversamples (it resamples
// to 192 kHz), so that the sample peak bounds it from below.
inline constexpr int kTruePeakRate = 192000;

// Collects the figures of both branches; read `result()` after the pass.
class LoudnessMeter {
public:
    explicit LoudnessMeter(int stream_rate) : stream_rate_(stream_rate) {}
    redudedid::decoding::SampleSink& loudness_sink() { return loudness_; }
    redudedid::decoding::SampleSink& true_peak_sink() { return true_peak_; }
    // The four figures, rounded to one decimal. As the summary of the
    // filters was read before: lufs, true peak, sample peak, RMS in this
    // order, a figure that is not a finite number (silence: -inf) ends the
    // reading there. At 192 kHz and above the true peak is at least the
    // sample peak. The loudness range, rounded alike, is read on its own.
    LoudnessInfo result() const;

private:
    // Keeps the latest value of the named metadata keys.
    class MetadataSink : public redudedid::decoding::SampleSink {
    public:
        explicit MetadataSink(std::vector<std::string> keys) : keys_(std::move(keys)), values_(keys_.size()) {}
        void consume(const redudedid::decoding::SampleBlock& block) override;
        const std::optional<std::string>& value(std::size_t i) const { return values_[i]; }

    private:
        std::vector<std::string> keys_;
        std::vector<std::optional<std::string>> values_;
    };
    int stream_rate_;
    MetadataSink loudness_{{"lavfi.r128.I", "lavfi.astats.Overall.Peak_level", "lavfi.astats.Overall.RMS_level",
                            "lavfi.r128.LRA"}};
    MetadataSink true_peak_{{"lavfi.astats.Overall.Peak_level"}};
};

// Decodes the file once for the loudness alone. Throws
// redudedid::decoding::DecodeError when it cannot be decoded.
LoudnessInfo analyze_loudness(const std::string& path);

// A decimal text rounded to one decimal place, exact halves to the even
// digit ("-0.25" -> -0.2, "-14.26" -> -14.3); empty when not a number.
std::optional<double> round_decimal_1(std::string_view text);

}  // namespace lookup
