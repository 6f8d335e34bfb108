#include "redudedid/decoding/decoder.h"

#include <algorithm>
#include <mutex>

#include "redudedid/decoding/av_handles.h"
#include "redudedid/decoding/branch_thread.h"
#include "redudedid/decoding/convert_branch.h"
#include "redudedid/decoding/input_file.h"
#include "redudedid/decoding/stream_facts.h"

extern "C" {
#include <libavutil/log.h>
}

namespace redudedid::decoding {
namespace {

// The libraries write nothing to the process's standard error, as the
// programs did with "-loglevel quiet"; our errors travel as DecodeError.
void silence_ffmpeg_log() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

// The branches of one pass, on the calling thread or each on its own.
class Fanout {
public:
    Fanout(std::vector<Branch>& branches, bool threads) {
        for (Branch& b : branches) {
            if (threads) threaded_.push_back(std::make_unique<BranchThread>(std::move(b)));
            else inline_.push_back(std::make_unique<ConvertBranch>(std::move(b)));
        }
    }
    ~Fanout() = default;  // BranchThread's destructor abandons and joins

    void feed(const AVFrame& frame) {
        for (auto& b : inline_) b->feed(frame);
        for (auto& b : threaded_) b->feed(frame);
    }
    bool wants_more() const {
        return std::any_of(inline_.begin(), inline_.end(), [](auto& b) { return b->wants_more(); }) ||
               std::any_of(threaded_.begin(), threaded_.end(), [](auto& b) { return b->wants_more(); });
    }
    // Ends every branch normally; the first failure is rethrown after all
    // threads have ended.
    void finish() {
        for (auto& b : inline_) b->finish();
        for (auto& b : threaded_) b->close();
        std::exception_ptr first;
        for (auto& b : threaded_) {
            try {
                b->join();
            } catch (...) {
                if (!first) first = std::current_exception();
            }
        }
        if (first) std::rethrow_exception(first);
    }

private:
    std::vector<std::unique_ptr<ConvertBranch>> inline_;
    std::vector<std::unique_ptr<BranchThread>> threaded_;
};

}  // namespace

struct Decoder::Impl {
    std::string path;
    std::unique_ptr<InputFile> input;
    int stream_index = -1;
    StreamFacts facts;
    bool ran = false;
};

Decoder::Decoder(const std::string& path) : impl_(std::make_unique<Impl>()) {
    silence_ffmpeg_log();
    impl_->path = path;
    impl_->input = std::make_unique<InputFile>(path);
    AVFormatContext* fmt = impl_->input->format();
    for (unsigned i = 0; i < fmt->nb_streams; ++i) {
        if (fmt->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && impl_->stream_index < 0)
            impl_->stream_index = static_cast<int>(i);
    }
    if (impl_->stream_index < 0) throw DecodeError(DecodeError::Kind::no_audio_stream, "no audio stream in " + path);
    impl_->facts = read_stream_facts(*fmt, impl_->stream_index, impl_->input->size());
}

Decoder::~Decoder() = default;

const StreamFacts& Decoder::facts() const { return impl_->facts; }

std::string Decoder::content_hash() { return impl_->input->content_hash(); }

void Decoder::run(std::vector<Branch> branches, const RunOptions& options) {
    if (impl_->ran) throw DecodeError(DecodeError::Kind::internal, "a Decoder decodes once");
    impl_->ran = true;
    AVFormatContext* fmt = impl_->input->format();
    AVStream* st = fmt->streams[impl_->stream_index];
    for (unsigned i = 0; i < fmt->nb_streams; ++i)
        if (static_cast<int>(i) != impl_->stream_index) fmt->streams[i]->discard = AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec) throw DecodeError(DecodeError::Kind::unsupported_codec,
                                  "no decoder for " + impl_->facts.codec_name + " in " + impl_->path,
                                  impl_->facts.codec_name);
    CodecContextPtr dec(avcodec_alloc_context3(codec));
    if (!dec) throw DecodeError(DecodeError::Kind::internal, "out of memory");
    int rc = avcodec_parameters_to_context(dec.get(), st->codecpar);
    if (rc < 0) throw DecodeError(DecodeError::Kind::internal, "cannot set up the decoder: " + av_error_text(rc));
    dec->pkt_timebase = st->time_base;
    AVDictionary* codec_opts = nullptr;
    av_dict_set(&codec_opts, "threads", options.decoder_threads > 0 ? std::to_string(options.decoder_threads).c_str() : "auto", 0);
    rc = avcodec_open2(dec.get(), codec, &codec_opts);
    av_dict_free(&codec_opts);
    if (rc < 0) throw DecodeError(DecodeError::Kind::unsupported_codec,
                                   "cannot open the " + impl_->facts.codec_name + " decoder: " + av_error_text(rc),
                                   impl_->facts.codec_name);

    Fanout fanout(branches, options.branch_threads);
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) throw DecodeError(DecodeError::Kind::internal, "out of memory");

    const double total_seconds = impl_->facts.duration.value_or(0.0);
    const double file_size = static_cast<double>(impl_->input->size());
    double reported = -1.0;
    bool decoded_any = false;

    // Bytes after the last frame that are no audio (an ID3v1 or APE tag that
    // an older tagger appended to a FLAC file, zero padding) fail to decode.
    // Once every sample the stream declares has been decoded, such a failure
    // is the end of the stream, not damage.
    const int declared_rate = st->codecpar->sample_rate;
    const std::int64_t declared_samples =
        st->duration > 0 && declared_rate > 0 ? av_rescale_q(st->duration, st->time_base, AVRational{1, declared_rate})
                                              : 0;
    std::int64_t samples_decoded = 0;  // at the declared rate
    bool trailing_data = false;
    auto all_declared_decoded = [&]() { return declared_samples > 0 && samples_decoded >= declared_samples; };

    auto report = [&](const AVPacket& p) {
        if (!options.progress) return;
        double share = -1.0;
        if (p.pts != AV_NOPTS_VALUE && total_seconds > 0)
            share = static_cast<double>(p.pts) * av_q2d(st->time_base) / total_seconds;
        else if (p.pos >= 0 && file_size > 0)
            share = static_cast<double>(p.pos) / file_size;
        share = std::clamp(share, 0.0, 1.0);
        if (share >= reported + 0.01) {
            reported = share;
            options.progress(share);
        }
    };
    // Every frame the decoder has ready goes to the branches. A damaged frame
    // fails the pass (the -xerror behaviour) unless the caller is lenient.
    auto receive_frames = [&]() {
        for (;;) {
            rc = avcodec_receive_frame(dec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
            if (rc < 0) {
                if (all_declared_decoded()) {
                    trailing_data = true;
                    return;
                }
                if (options.strict) throw DecodeError(DecodeError::Kind::damaged, "cannot decode " + impl_->path + ": " + av_error_text(rc));
                continue;
            }
            if (options.strict && (frame->decode_error_flags || (frame->flags & AV_FRAME_FLAG_CORRUPT))) {
                av_frame_unref(frame.get());
                if (all_declared_decoded()) {
                    trailing_data = true;
                    return;
                }
                throw DecodeError(DecodeError::Kind::damaged, "damaged audio in " + impl_->path);
            }
            if (frame->sample_rate == declared_rate) samples_decoded += frame->nb_samples;
            decoded_any = true;
            fanout.feed(*frame);
            av_frame_unref(frame.get());
        }
    };

    while (!trailing_data) {
        if (options.stop.stop_requested()) throw DecodeError(DecodeError::Kind::stopped, "stopped");
        if (!fanout.wants_more()) break;
        rc = av_read_frame(fmt, packet.get());
        if (rc == AVERROR(EAGAIN)) continue;
        if (rc == AVERROR_EOF) break;
        if (rc < 0) {
            if (options.strict && !all_declared_decoded())
                throw read_error("cannot read " + impl_->path, rc);
            break;  // the rest is taken as the end of the stream, as ffmpeg does
        }
        if (packet->stream_index != impl_->stream_index) {
            av_packet_unref(packet.get());
            continue;
        }
        report(*packet);
        rc = avcodec_send_packet(dec.get(), packet.get());
        av_packet_unref(packet.get());
        if (rc < 0 && rc != AVERROR(EAGAIN)) {
            if (all_declared_decoded()) {
                trailing_data = true;
                break;
            }
            if (options.strict) throw DecodeError(DecodeError::Kind::damaged, "cannot decode " + impl_->path + ": " + av_error_text(rc));
        }
        receive_frames();
    }
    if (fanout.wants_more()) {
        rc = avcodec_send_packet(dec.get(), nullptr);  // drain the decoder
        if (rc >= 0) receive_frames();
    }
    if (options.stop.stop_requested()) throw DecodeError(DecodeError::Kind::stopped, "stopped");
    // Nothing decoded from a stream whose sample format was never learnt:
    // there is no audio to speak of (ffmpeg: "Cannot determine format of
    // input stream after EOF"). A known format with no samples is an empty track.
    if (!decoded_any && st->codecpar->format < 0)
        throw DecodeError(DecodeError::Kind::unknown_format, "cannot determine the audio format of " + impl_->path);
    fanout.finish();
    if (options.progress && reported < 1.0) options.progress(1.0);
}

}  // namespace redudedid::decoding
