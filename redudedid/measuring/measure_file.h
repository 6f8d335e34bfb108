// The meter's DR measurement as a library call.
//
// `measure_file` gives the DR value, sample peak and RMS of one file exactly
// as `redudedid -f` computes them: the same decoding (44.1 kHz, 16-bit, the
// source's channels; WAV files read directly), the same algorithm. It runs in
// the caller's process and thread, never writes to descriptors 0-2, and never
// reads or creates the meter's settings file; several calls may run at once.
//
// A caller that already decodes the file for other purposes adds the meter's
// branch to its own pass instead, measured as the samples arrive:
//
//     redudedid::MeasuringSink meter;
//     decoder.run({redudedid::meter_branch(meter), ...other branches...});
//     redudedid::DrMeasurement dr = meter.result(decoder.facts().channels);
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "redudedid/decoding/decoder.h"
#include "redudedid/measuring/sample_matrix.h"

namespace redudedid {

class OvraStream;
class TrackFingerprint;

// A file the meter cannot measure; `what()` says why.
class MeasureError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct DrMeasurement {
    int dr = 0;             // the DR value (may be 0 or negative for odd material)
    double dB_peak = 0;     // dBFS of the largest sample, -inf for silence
    double dB_rms = 0;      // whole-track RMS in dB (a full-scale sine reads 0), NaN without samples
    double seconds = 0;     // length of the measured samples
    std::string duration;   // the same as minutes:seconds, "4:07"
    std::string sha1;       // the meter's track fingerprint (40 hex digits)
};

// The format the meter measures every decoded file in: what
// `ffmpeg -i FILE -ar 44100 out.wav` wrote (16-bit, the source's channels).
inline const decoding::FormatRequest kMeterFormat{decoding::SampleType::s16, 44100};

// Collects the meter's branch into a sample matrix scaled as the meter reads
// 16-bit WAV data (value / 32769, single precision).
class MeterSampleSink : public decoding::SampleSink {
public:
    // `expected_seconds` (the stream's duration, if known) lets the matrix be
    // allocated once.
    explicit MeterSampleSink(double expected_seconds = 0) : expected_seconds_(expected_seconds) {}
    void start(const decoding::BlockFormat& format) override;
    void consume(const decoding::SampleBlock& block) override;

    int sample_rate() const { return rate_; }
    int channels() const { return channels_; }
    // Hands over the samples received (frames x channels).
    Matrix<float> take_matrix();

private:
    double expected_seconds_;
    int rate_ = 0;
    int channels_ = 0;
    SampleVector<float> data_;
};

// The meter's branch measured on the fly: each block is scaled as the meter
// reads 16-bit samples and handed to the DR computation and the track's
// fingerprint, so the track is never held whole. The figures equal
// measure_samples() on the whole matrix, bit for bit.
class MeasuringSink : public decoding::SampleSink {
public:
    // `file_type_code`: see measure_samples.
    explicit MeasuringSink(int file_type_code = 0);
    ~MeasuringSink() override;
    void start(const decoding::BlockFormat& format) override;
    void consume(const decoding::SampleBlock& block) override;
    // Once, after the pass. `channels` counts only when no sample came (the
    // empty track's columns).
    DrMeasurement result(int channels);

private:
    void open(std::size_t channels);
    int code_;
    int rate_ = 0;
    int channels_ = 0;
    std::vector<float> scratch_;
    std::unique_ptr<OvraStream> ovra_;
    std::unique_ptr<TrackFingerprint> fingerprint_;
};

// The meter's branch of a decoding pass, feeding `sink` (a MeterSampleSink
// or a MeasuringSink).
decoding::Branch meter_branch(decoding::SampleSink& sink);

// DR, peak, RMS and fingerprint of samples already decoded in the meter's
// form. `file_type_code` is the position of the file's extension in
// AudioTrack::FORMATS (it enters the fingerprint only).
DrMeasurement measure_samples(const SampleMatrix& Y, int Fs, int file_type_code = 0);

// measure_file for a file that is decoded (any type but WAV), measuring the
// samples as they arrive: the track is never held whole. `facts`, when given,
// receives the stream facts of the same opening (also when decoding fails).
DrMeasurement measure_decoded_file(const std::string& path, int file_type_code,
                                   const decoding::RunOptions& options = {},
                                   std::shared_ptr<const decoding::StreamFacts>* facts = nullptr);

// Decodes and measures one file. Throws MeasureError when the extension is
// not one the meter reads, the file cannot be decoded, or a WAV file is
// unreadable (the reason in the text). `options` carries progress and stop
// (a stop request ends with MeasureError("stopped")).
DrMeasurement measure_file(const std::string& path, const decoding::RunOptions& options = {});

}  // namespace redudedid
