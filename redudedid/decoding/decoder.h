// One decoding pass over one audio file, shared by every consumer of its samples.
//
// A `Decoder` opens the file once (libavformat), reports the container's and
// the audio stream's facts, and decodes each packet once (libavcodec). The
// decoded frames go to any number of branches; each branch converts them to
// the form its sink asks for (sample type, rate, a mono downmix) with
// libswresample, the resampler the `ffmpeg` program uses for the same
// format constraints, with the same settings, so every figure computed from
// the samples is what that program's output gives.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace redudedid::decoding {

// A file that cannot be opened or decoded: what kind of failure it is (for
// callers that tell the user in their own words) and, in `what()`, why in
// English (for logs and the meter's own messages).
class DecodeError : public std::runtime_error {
public:
    enum class Kind {
        missing,            // the file does not exist
        unreadable,         // it cannot be opened or read (permissions, an I/O error)
        not_regular,        // a folder, a FIFO, a device
        empty,              // a file of no bytes
        not_audio,          // no container format takes it: damaged, or not audio at all
        no_audio_stream,    // a container without an audio stream
        unsupported_codec,  // no decoder for its codec (`detail()` names the codec)
        unknown_format,     // no sample format could be learnt before the end
        damaged,            // a packet or frame that does not decode
        stopped,            // the pass was asked to stop
        internal,           // no memory, a conversion that cannot be set up, misuse
    };

    DecodeError(Kind kind, const std::string& what, std::string detail = {})
        : std::runtime_error(what), kind_(kind), detail_(std::move(detail)) {}
    Kind kind() const { return kind_; }
    // What the kind is about, when it names something: the codec's name for
    // `unsupported_codec`, the system's or FFmpeg's words for `unreadable`.
    const std::string& detail() const { return detail_; }

private:
    Kind kind_;
    std::string detail_;
};

// What the container and its first audio stream declare, as the probing
// program printed them (names and units unchanged).
struct StreamFacts {
    std::string format_name;        // "flac", "wav", "mov,mp4,m4a,3gp,3g2,mj2", "dsf", ...
    std::string codec_name;         // "flac", "pcm_s24le", "dsd_lsbf_planar", ...
    std::string sample_fmt;         // "s16", "s32", "fltp", ...
    int sample_rate = 0;            // Hz as the stream declares it
    int channels = 0;
    std::string channel_layout;     // "stereo", "5.1", ... or empty
    int bits_per_sample = 0;        // 0 when the stream does not say
    int bits_per_raw_sample = 0;    // 0 when the stream does not say
    std::optional<double> duration;     // seconds, of the container
    std::optional<long long> bit_rate;  // bits per second, of the container
    std::optional<long long> size;      // bytes of the file
    std::optional<double> stream_duration;     // seconds, of the audio stream
    std::optional<long long> stream_bit_rate;  // bits per second, of the audio stream
    // The stream's one-line description as the probing program printed it
    // after "Audio: " ("flac, 44100 Hz, stereo, s32 (24 bit)").
    std::string codec_summary;
    // Container tags, then the stream's, keys as stored in the file.
    std::vector<std::pair<std::string, std::string>> tags;
};

// Interleaved sample layout delivered to a sink.
enum class SampleType { s16, s32, f32, f64 };

struct BlockFormat {
    SampleType type = SampleType::f32;
    int sample_rate = 0;
    int channels = 0;
};

struct SampleBlock {
    const void* data = nullptr;  // frames x channels interleaved values of `format.type`
    std::size_t frames = 0;
    BlockFormat format;
};

// Receives one branch's samples, always from one thread at a time, in order.
// start() comes before the first block; a stream without samples gets only
// finish(). An exception thrown by a sink ends the pass and leaves run().
class SampleSink {
public:
    virtual ~SampleSink() = default;
    virtual void start(const BlockFormat& /*format*/) {}
    virtual void consume(const SampleBlock& block) = 0;
    // After the last block: the stream ended, or the sink stopped wanting more.
    virtual void finish() {}
    // A sink that has seen enough (a fingerprint of the first 120 s) says so
    // and is fed no more; the pass ends when no sink wants more.
    virtual bool wants_more() const { return true; }
};

// The form in which a branch's sink takes the samples: interleaved values of
// `type`, at `sample_rate` (0: the stream's own), downmixed to one channel
// when `mono` (otherwise the stream's channels). Whatever differs from the
// decoded frames is converted by libswresample with its defaults, which
// `resampler_options` can change ("filter_size=16:cutoff=0.8", the
// resampler's own option names).
struct FormatRequest {
    FormatRequest(SampleType type_ = SampleType::f32, int sample_rate_ = 0, bool mono_ = false,
                  std::string resampler_options_ = {})
        : type(type_), sample_rate(sample_rate_), mono(mono_), resampler_options(std::move(resampler_options_)) {}
    SampleType type;
    int sample_rate;
    bool mono;
    std::string resampler_options;
    bool operator==(const FormatRequest&) const = default;
};

struct Branch {
    FormatRequest format;
    SampleSink* sink = nullptr;  // not owned
};

struct RunOptions {
    // Called now and then with the share of the file decoded, 0 to 1.
    std::function<void(double share)> progress;
    // A stop request ends the pass early with a DecodeError of the kind
    // `stopped`.
    std::stop_token stop;
    // Feed each branch on a thread of its own (bounded queue of decoded
    // frames); otherwise every branch runs on the calling thread.
    bool branch_threads = false;
    // A read error, a packet that does not decode or a frame the decoder
    // marks as damaged ends the pass with a DecodeError (the ffmpeg program's
    // `-xerror`, which the meter used). When false, such packets are passed
    // over and a read error ends the stream, as the program did without it.
    bool strict = true;
    // Threads of the codec itself; 0 lets libavcodec choose (the program's
    // "-threads auto"). Callers that decode several files at once pass 1.
    int decoder_threads = 0;
};

// The same hash as Decoder::content_hash() of a file read front to back
// without decoding it (a file that may have moved). Throws DecodeError.
std::string content_hash_of_file(const std::string& path);

class Decoder {
public:
    // Opens the file and finds its first audio stream. The FFmpeg libraries'
    // own log is switched off for the whole process on first use. Only regular files
    // (after following links) are opened; anything else, a file no demuxer
    // knows, or one without an audio stream throws DecodeError.
    explicit Decoder(const std::string& path);
    ~Decoder();
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    const StreamFacts& facts() const;

    // Decodes the whole stream once into every branch, then calls each sink's
    // finish(). Throws DecodeError when the stream cannot be decoded or a
    // branch's conversion cannot be set up. One call per Decoder.
    void run(std::vector<Branch> branches, const RunOptions& options = {});

    // A fast hash (XXH3-128, 32 hex digits) of the whole file's bytes,
    // computed as the decoding read them (after run(), only what it did not
    // read is read again). Throws DecodeError when the file cannot be read.
    std::string content_hash();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace redudedid::decoding
