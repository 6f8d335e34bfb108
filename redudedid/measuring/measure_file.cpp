/*
 * Turns one audio file, or a stream being decoded, into a DrMeasurement. measure_file picks the
 * route: a WAV file that can be read directly becomes a whole matrix for measure_samples, while
 * other files go through measure_decoded_file, where the decoder pushes 16-bit blocks into a
 * MeasuringSink. A sink expects start, then consume for each block, then result or take_matrix,
 * because start stores the channel count and rate that consume checks each block against. Decoder
 * errors leave measure_decoded_file as MeasureError.
 */
#include "redudedid/measuring/measure_file.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>

#include "redudedid/measuring/audio_file_reader.h"
#include "redudedid/measuring/audio_math.h"
#include "redudedid/measuring/audio_track.h"
#include "redudedid/measuring/compute_ovra.h"
#include "common/paths.h"

namespace redudedid {
namespace {

// The 16-bit samples of a block of the meter's branch, after checking that
// the stream kept the format it started with.
const std::int16_t* meter_samples(const decoding::SampleBlock& block, int channels, int rate) {
    if (block.format.type != decoding::SampleType::s16)
        throw decoding::DecodeError(decoding::DecodeError::Kind::internal, "the meter's branch must deliver 16-bit samples");
    // The matrix and the running measurement have one fixed column count and rate, so a change
    // part way cannot be absorbed and ends the pass.
    if (block.format.channels != channels || block.format.sample_rate != rate)
        throw decoding::DecodeError(decoding::DecodeError::Kind::damaged, "the stream changes its channels or rate part way");
    return static_cast<const std::int16_t*>(block.data);
}

}  // namespace

void MeterSampleSink::start(const decoding::BlockFormat& format) {
    rate_ = format.sample_rate;
    channels_ = format.channels;
    // An estimate that is 0, negative, NaN or a day and longer reserves nothing, and the vector
    // grows as blocks arrive. 240 s of 44100 Hz stereo reserves 241 * 44100 * 2 = 21256200 floats.
    if (expected_seconds_ > 0 && expected_seconds_ < 24 * 3600.0) {
        // One second to spare, so an estimate a little short never copies the lot.
        const auto frames = static_cast<std::size_t>((expected_seconds_ + 1.0) * rate_);
        data_.reserve(frames * static_cast<std::size_t>(channels_));
    }
}

void MeterSampleSink::consume(const decoding::SampleBlock& block) {
    const std::int16_t* src = meter_samples(block, channels_, rate_);
    const std::size_t n = block.frames * static_cast<std::size_t>(channels_);
    const std::size_t old = data_.size();
    data_.resize(old + n);
    // Taken after the resize, which may move the buffer.
    float* dst = data_.data() + old;
    // The scaling of 16-bit WAV data (convert_samples).
    for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<float>(src[i]) / 32769.0f;
}

Matrix<float> MeterSampleSink::take_matrix() {
    Matrix<float> m;
    m.cols = static_cast<std::size_t>(channels_);
    // Counted before data_ is moved away. A sink that was never started has 0 channels and gives 0
    // rows instead of dividing by zero.
    m.rows = channels_ > 0 ? data_.size() / m.cols : 0;
    m.data = std::move(data_);
    data_ = {};
    return m;
}

// The branch holds only the sink's address, so the sink must outlive the pass.
decoding::Branch meter_branch(decoding::SampleSink& sink) {
    decoding::Branch b;
    b.format = kMeterFormat;
    b.sink = &sink;
    return b;
}

DrMeasurement measure_samples(const SampleMatrix& Y, int Fs, int file_type_code) {
    DrMeasurement m;
    StructDuration duration;
    const OvraResult r = compute_ovra(Y, Fs, &duration);
    m.dr = r.ovra;
    m.dB_peak = r.dB_peak;
    m.dB_rms = r.dB_rms;
    m.seconds = Fs > 0 ? static_cast<double>(Y.rows()) / Fs : 0.0;
    m.duration = duration.to_str();
    m.sha1 = sha1_track_v1(Y, file_type_code);
    return m;
}

MeasuringSink::MeasuringSink(int file_type_code) : code_(file_type_code) {}
// Defined here because the header only forward-declares OvraStream and TrackFingerprint, and
// unique_ptr needs the complete types to delete them.
MeasuringSink::~MeasuringSink() = default;

void MeasuringSink::start(const decoding::BlockFormat& format) {
    rate_ = format.sample_rate;
    channels_ = format.channels;
    open(static_cast<std::size_t>(channels_));
}

void MeasuringSink::consume(const decoding::SampleBlock& block) {
    const std::int16_t* src = meter_samples(block, channels_, rate_);
    // The scratch buffer is reused from block to block. Its floats go to both consumers, so the DR
    // and the fingerprint describe the same samples.
    scratch_.resize(block.frames * static_cast<std::size_t>(channels_));
    for (std::size_t i = 0; i < scratch_.size(); ++i) scratch_[i] = static_cast<float>(src[i]) / 32769.0f;
    ovra_->add(scratch_.data(), block.frames);
    fingerprint_->add(scratch_.data(), block.frames);
}

DrMeasurement MeasuringSink::result(int channels) {
    // Without a start call nothing has been opened yet, so the empty track is opened here. A
    // negative count is raised to 0 first, as the cast would turn it into a huge one.
    if (!ovra_) open(static_cast<std::size_t>(std::max(channels, 0)));
    DrMeasurement m;
    StructDuration duration;
    const OvraResult r = ovra_->result(&duration);
    m.dr = r.ovra;
    m.dB_peak = r.dB_peak;
    m.dB_rms = r.dB_rms;
    // Uses the rate that open gives OvraStream: 441000 rows are 10 s.
    m.seconds = static_cast<double>(ovra_->rows()) / 44100.0;
    m.duration = duration.to_str();
    m.sha1 = fingerprint_->hexdigest();
    return m;
}

void MeasuringSink::open(std::size_t channels) {
    ovra_ = std::make_unique<OvraStream>(44100, channels);
    fingerprint_ = std::make_unique<TrackFingerprint>(channels, code_);
}

DrMeasurement measure_decoded_file(const std::string& path, int file_type_code, const decoding::RunOptions& options,
                                   std::shared_ptr<const decoding::StreamFacts>* facts) {
    try {
        decoding::Decoder decoder(path);
        // Set before the run, so the caller has the facts even when decoding throws later.
        if (facts) *facts = std::make_shared<const decoding::StreamFacts>(decoder.facts());
        MeasuringSink sink(file_type_code);
        decoding::Branch branch;
        branch.format = kMeterFormat;
        branch.sink = &sink;
        decoder.run({branch}, options);
        return sink.result(decoder.facts().channels);
    } catch (const decoding::DecodeError& e) {
        throw MeasureError(e.what());
    }
}

DrMeasurement measure_file(const std::string& path, const decoding::RunOptions& options) {
    const std::string ext = common::extension_lower(path);
    const int code = AudioTrack::format_code(ext);
    if (code < 0) throw MeasureError("not a file type the meter reads: " + path);
    // A WAV file that wav_read_directly turns down is decoded like the other types.
    if (ext != ".wav" || !wav_read_directly(path)) return measure_decoded_file(path, code, options);
    AudioTrack track;
    track._ext = code;
    if (const std::string error = read_wav_file(path, track); !error.empty())
        throw MeasureError("cannot read " + path + ": " + error);
    return measure_samples(track.Y, track.Fs, code);
}

}  // namespace redudedid
