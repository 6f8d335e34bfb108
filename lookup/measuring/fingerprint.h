// The Chromaprint fingerprint of a file's first 120 seconds, computed the
// way the fpcalc program does: the stream resampled to the fingerprinter's
// own format (mono 16-bit at 11025 Hz) with the settings fpcalc gives
// FFmpeg's resampler, fed to libchromaprint's default algorithm.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "redudedid/decoding/decoder.h"

namespace lookup {

struct Fingerprint {
    std::string fingerprint;
    long long duration = 0;  // whole seconds, the fraction dropped
};

// The fingerprint branch's samples.
extern const redudedid::decoding::FormatRequest kFingerprintFormat;

// Seconds of audio the fingerprint covers, as fpcalc's default.
inline constexpr int kFingerprintSeconds = 120;

// Receives the fingerprint branch. It stops wanting samples after 120 s and
// then hands its result to `on_done` (once, from the branch's thread).
// `duration` is the file's in seconds (the stream's, else the container's)
// when known; otherwise the length of what was decoded counts.
class FingerprintSink : public redudedid::decoding::SampleSink {
public:
    using Done = std::function<void(std::optional<Fingerprint> result, std::string failure)>;
    FingerprintSink(std::optional<double> duration, Done on_done);
    ~FingerprintSink() override;

    void start(const redudedid::decoding::BlockFormat& format) override;
    void consume(const redudedid::decoding::SampleBlock& block) override;
    void finish() override;
    bool wants_more() const override { return !done_; }

private:
    void complete();

    struct Chromaprint;
    std::unique_ptr<Chromaprint> ctx_;
    std::optional<double> duration_;
    Done on_done_;
    std::string failure_;
    std::size_t frames_ = 0;
    std::size_t limit_ = 0;
    int rate_ = 0;
    bool started_ = false;
    bool done_ = false;
};

// The file's declared duration as fpcalc reports it: the audio stream's,
// else the container's.
std::optional<double> declared_duration(const redudedid::decoding::StreamFacts& facts);

// Opens and decodes the file on the calling thread. Throws
// std::runtime_error ("fingerprint: <reason>") when no fingerprint can be had.
Fingerprint fingerprint(const std::string& path);

}  // namespace lookup
