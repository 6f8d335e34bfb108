/*
 * Adapts decoded frames to one sink's format and pushes them on as blocks. The first frame
 * triggers configure(), which either sets up a resampler or leaves swr_ null; feed() reads that
 * pointer to choose between convert() and passing the frame's own memory to deliver(). deliver()
 * is the one place where samples reach the sink, and it sets stopped_ once the sink wants no more.
 * finish() comes last, and frames fed after it are ignored.
 */
#include "redudedid/decoding/convert_branch.h"

#include <algorithm>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/samplefmt.h>
#include <libswresample/swresample.h>
}

namespace redudedid::decoding {
namespace {

AVSampleFormat packed_format(SampleType t) {
    switch (t) {
        case SampleType::s16: return AV_SAMPLE_FMT_S16;
        case SampleType::s32: return AV_SAMPLE_FMT_S32;
        case SampleType::f32: return AV_SAMPLE_FMT_FLT;
        case SampleType::f64: return AV_SAMPLE_FMT_DBL;
    }
    return AV_SAMPLE_FMT_FLT;
}

// FFmpeg reports errors as negative numbers; zero and positive results, such as sample counts,
// pass.
void check(int rc, const std::string& what) {
    if (rc < 0) throw DecodeError(DecodeError::Kind::internal, what + ": " + av_error_text(rc));
}

// Output frames asked of the resampler for its tail at a time.
constexpr int kTailFrames = 4096;

}  // namespace

ConvertBranch::ConvertBranch(Branch branch) : branch_(std::move(branch)) {}

ConvertBranch::~ConvertBranch() {
    swr_free(&swr_);
    av_channel_layout_uninit(&in_layout_);
}

void ConvertBranch::configure(const AVFrame& frame) {
    const FormatRequest& want = branch_.format;
    const AVSampleFormat in_format = static_cast<AVSampleFormat>(frame.format);
    const AVSampleFormat out_format = packed_format(want.type);
    const int channels = frame.ch_layout.nb_channels;
    // A requested rate of 0 keeps the frame's rate: mono f32 at rate 0 from 44100 Hz stereo gives
    // f32, 44100 Hz, one channel.
    const int out_rate = want.sample_rate > 0 ? want.sample_rate : frame.sample_rate;
    out_format_ = {want.type, out_rate, want.mono ? 1 : channels};

    // The input format is remembered so that feed() can notice a change in a later frame.
    in_format_ = frame.format;
    in_rate_ = frame.sample_rate;
    av_channel_layout_uninit(&in_layout_);
    check(av_channel_layout_copy(&in_layout_, &frame.ch_layout), "cannot copy the channel layout");
    configured_ = true;
    // Also sets swr_ to null, which marks frames as needing no conversion if the function returns
    // early below.
    swr_free(&swr_);

    // One channel is laid out alike planar or interleaved.
    const bool interleaved = !av_sample_fmt_is_planar(in_format) || channels == 1;
    // Planar s16 in one channel passes unconverted to an s16 request, since its single plane holds
    // all samples in order; planar s16 stereo needs the context to interleave it.
    if (av_get_packed_sample_fmt(in_format) == out_format && interleaved && out_rate == frame.sample_rate &&
        (!want.mono || channels == 1))
        return;

    // The options first, then the formats, in the order libavfilter's
    // resampling filter sets up its context: the samples then equal the
    // ffmpeg program's for the same format constraints.
    swr_ = swr_alloc();
    if (!swr_) throw DecodeError(DecodeError::Kind::internal, "out of memory");
    if (!want.resampler_options.empty())
        check(av_set_options_string(swr_, want.resampler_options.c_str(), "=", ":"),
              "cannot take the resampler options \"" + want.resampler_options + "\"");
    AVChannelLayout out_layout{};
    if (want.mono) out_layout = AV_CHANNEL_LAYOUT_MONO;
    else check(av_channel_layout_copy(&out_layout, &frame.ch_layout), "cannot copy the channel layout");
    // Once a call fails, the rest are skipped and rc keeps the first error. The check waits until
    // the end so that out_layout is released before anything is thrown. swr_init comes last
    // because it acts on the options set before it.
    int rc = av_opt_set_chlayout(swr_, "in_chlayout", &frame.ch_layout, 0);
    if (rc >= 0) rc = av_opt_set_chlayout(swr_, "out_chlayout", &out_layout, 0);
    av_channel_layout_uninit(&out_layout);
    if (rc >= 0) rc = av_opt_set_sample_fmt(swr_, "in_sample_fmt", in_format, 0);
    if (rc >= 0) rc = av_opt_set_sample_fmt(swr_, "out_sample_fmt", out_format, 0);
    if (rc >= 0) rc = av_opt_set_int(swr_, "in_sample_rate", frame.sample_rate, 0);
    if (rc >= 0) rc = av_opt_set_int(swr_, "out_sample_rate", out_rate, 0);
    if (rc >= 0) rc = swr_init(swr_);
    check(rc, "cannot set up the sample conversion");
}

void ConvertBranch::feed(const AVFrame& frame) {
    if (stopped_ || finished_) return;
    if (!configured_) {
        configure(frame);
    } else if (frame.format != in_format_ || frame.sample_rate != in_rate_ ||
               av_channel_layout_compare(&frame.ch_layout, &in_layout_) != 0) {
        // This must precede configure(), which frees the old context and overwrites out_format_,
        // the format the tail is delivered in.
        if (swr_) convert(nullptr, 0);  // what the old context still holds goes out first
        // The tail alone may have given the sink enough.
        if (stopped_) return;
        configure(frame);
    }
    if (swr_) convert(frame.extended_data, frame.nb_samples);
    else deliver(frame.data[0], static_cast<std::size_t>(frame.nb_samples));
}

void ConvertBranch::finish() {
    if (finished_) return;
    if (swr_ && !stopped_) convert(nullptr, 0);
    // Set before the sink is called, so a repeated finish() does not reach it again. The sink's
    // finish() also runs when it stopped early or received no samples.
    finished_ = true;
    if (branch_.sink) branch_.sink->finish();
}

void ConvertBranch::convert(const std::uint8_t* const* planes, int frames) {
    // Bytes for one sample in every channel: stereo s16 takes 2 * 2 = 4, so a tail request of 4096
    // frames needs a buffer of 16384 bytes.
    const std::size_t frame_bytes = static_cast<std::size_t>(out_format_.channels) *
                                    static_cast<std::size_t>(av_get_bytes_per_sample(packed_format(out_format_.type)));
    // A frame's worth at once; the tail (no input) until the resampler has
    // nothing more to give.
    for (;;) {
        // swr_get_out_samples gives an upper bound that counts samples still buffered inside, so
        // the output of this input fits in one call. The tail asks for at least kTailFrames.
        const int room = std::max(swr_get_out_samples(swr_, frames), planes ? 0 : kTailFrames);
        if (room <= 0) return;
        out_.resize(static_cast<std::size_t>(room) * frame_bytes);
        std::uint8_t* out = out_.data();
        // One output pointer is enough because packed samples share a single plane. Null planes
        // with 0 frames tell the resampler to flush.
        const int made = swr_convert(swr_, &out, room, const_cast<const std::uint8_t**>(planes), frames);
        check(made, "cannot convert the samples");
        deliver(out_.data(), static_cast<std::size_t>(made));
        // Input is passed in once, or it would be converted twice. The tail repeats until a call
        // yields 0 frames or the sink has enough.
        if (planes || made == 0 || stopped_) return;
    }
}

void ConvertBranch::deliver(const void* data, std::size_t frames) {
    // Empty results are dropped, so start() waits for the first real samples.
    if (frames == 0 || stopped_ || !branch_.sink) return;
    if (!started_) {
        // start() is called once; after a change in mid-stream, the new format reaches the sink
        // through each block's format field.
        branch_.sink->start(out_format_);
        started_ = true;
    }
    SampleBlock block;
    // The block only points at out_ or the frame's memory. out_ is reused by the next conversion,
    // so a sink that needs the samples after consume() must copy them.
    block.data = data;
    block.frames = frames;
    block.format = out_format_;
    branch_.sink->consume(block);
    if (!branch_.sink->wants_more()) stopped_ = true;
}

}  // namespace redudedid::decoding
