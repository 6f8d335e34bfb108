/*
 * Turns decoded frames into interleaved sample blocks for one sink through a libavfilter graph.
 * The first feed() builds the graph from that frame's own format, and a later change of sample
 * format, rate or layout flushes the old graph before a new one replaces it. Each push into the
 * source is followed by a drain of the sink end, so output reaches the consumer within the same
 * call. Two flags steer the flow: `stopped_` once the consumer wants no more, `finished_` once
 * finish() has run.
 */
#include "redudedid/decoding/filter_branch.h"

#include <cstdio>

extern "C" {
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/dict.h>
#include <libavutil/opt.h>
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

// Inverse of packed_format(). The default branch serves AV_SAMPLE_FMT_FLT, since the graph's sink
// is limited to the four packed formats.
SampleType sample_type(int format) {
    switch (format) {
        case AV_SAMPLE_FMT_S16: return SampleType::s16;
        case AV_SAMPLE_FMT_S32: return SampleType::s32;
        case AV_SAMPLE_FMT_DBL: return SampleType::f64;
        default: return SampleType::f32;
    }
}

// Non-negative results pass, because FFmpeg reports errors as negative codes and some calls return
// positive values on success.
void check(int rc, const std::string& what) {
    if (rc < 0) throw DecodeError(DecodeError::Kind::internal, what + ": " + av_error_text(rc));
}

struct InOutFree {
    void operator()(AVFilterInOut* p) const { avfilter_inout_free(&p); }
};
using InOutPtr = std::unique_ptr<AVFilterInOut, InOutFree>;

}  // namespace

FilterBranch::FilterBranch(Branch branch) : branch_(std::move(branch)), out_(av_frame_alloc()) {
    if (!out_) throw DecodeError(DecodeError::Kind::internal, "out of memory");
}

FilterBranch::~FilterBranch() { av_channel_layout_uninit(&in_layout_); }

// Replacing the graph frees the old filter contexts, so `source_` and `sink_` are valid only once
// they are assigned again below. Whatever the old graph still held is lost here, which is why
// feed() flushes first.
void FilterBranch::configure(const AVFrame& frame) {
    graph_.reset(avfilter_graph_alloc());
    if (!graph_) throw DecodeError(DecodeError::Kind::internal, "out of memory");
    graph_->nb_threads = 1;  // each branch already has a thread of its own at most

    // Time base of one sample, as the ffmpeg program gives its audio inputs.
    std::string args = "time_base=1/" + std::to_string(frame.sample_rate) +
                       ":sample_rate=" + std::to_string(frame.sample_rate) + ":sample_fmt=" +
                       av_get_sample_fmt_name(static_cast<AVSampleFormat>(frame.format));
    // A layout of unspecified order has no name to describe, only a count. Stereo s32 at 44100 Hz
    // gives "time_base=1/44100:sample_rate=44100:sample_fmt=s32:channel_layout=stereo"; six
    // channels in no known order end in ":channels=6" instead.
    if (frame.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        char layout[256] = {};
        av_channel_layout_describe(&frame.ch_layout, layout, sizeof layout);
        args += std::string(":channel_layout=") + layout;
    } else {
        args += ":channels=" + std::to_string(frame.ch_layout.nb_channels);
    }
    check(avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in", args.c_str(), nullptr,
                                       graph_.get()),
          "cannot make the filter source");

    // Allocated without being initialised, because the format options have to be set before
    // avfilter_init_str().
    sink_ = avfilter_graph_alloc_filter(graph_.get(), avfilter_get_by_name("abuffersink"), "out");
    if (!sink_) throw DecodeError(DecodeError::Kind::internal, "out of memory");
    // The sink takes interleaved samples only: the one asked for when there is
    // no chain, otherwise whichever of the four the chain ends in (or the
    // nearest, converted by libavfilter).
    const AVSampleFormat all[] = {AV_SAMPLE_FMT_S16, AV_SAMPLE_FMT_S32, AV_SAMPLE_FMT_FLT, AV_SAMPLE_FMT_DBL,
                                  AV_SAMPLE_FMT_NONE};
    const AVSampleFormat native[] = {packed_format(branch_.native_type), AV_SAMPLE_FMT_NONE};
    check(av_opt_set_int_list(sink_, "sample_fmts", branch_.filters.empty() ? native : all, AV_SAMPLE_FMT_NONE,
                              AV_OPT_SEARCH_CHILDREN),
          "cannot set the sink's formats");
    // Lets the sink accept layouts that are known only by their channel count, which the
    // ":channels=" case above can produce.
    check(av_opt_set_int(sink_, "all_channel_counts", 1, AV_OPT_SEARCH_CHILDREN), "cannot set the sink");
    check(avfilter_init_str(sink_, nullptr), "cannot make the filter sink");

    if (branch_.filters.empty()) {
        check(avfilter_link(source_, 0, sink_, 0), "cannot link the filters");
    } else {
        InOutPtr outputs(avfilter_inout_alloc());
        InOutPtr inputs(avfilter_inout_alloc());
        if (!outputs || !inputs) throw DecodeError(DecodeError::Kind::internal, "out of memory");
        // The names are seen from the chain's side: the source's output feeds the chain's open
        // input "in", and the chain's open output "out" feeds the sink.
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        // The parser takes the lists through these pointers and updates them to what is left
        // unconnected, so the smart pointers must let go first. Both remainders are freed before
        // `rc` is checked, so that a throw does not leak them.
        AVFilterInOut* in_raw = inputs.release();
        AVFilterInOut* out_raw = outputs.release();
        const int rc = avfilter_graph_parse_ptr(graph_.get(), branch_.filters.c_str(), &in_raw, &out_raw, nullptr);
        avfilter_inout_free(&in_raw);
        avfilter_inout_free(&out_raw);
        check(rc, "cannot build the filter chain \"" + branch_.filters + "\"");
    }
    // Configuring negotiates formats along the links and inserts a resampler where two ends
    // differ; with an empty chain this is what converts the decoded samples to `native_type`.
    check(avfilter_graph_config(graph_.get(), nullptr), "cannot set up the filter chain \"" + branch_.filters + "\"");

    in_format_ = frame.format;
    in_rate_ = frame.sample_rate;
    av_channel_layout_uninit(&in_layout_);
    check(av_channel_layout_copy(&in_layout_, &frame.ch_layout), "cannot copy the channel layout");
}

void FilterBranch::feed(const AVFrame& frame) {
    if (stopped_ || finished_) return;
    if (!graph_) {
        configure(frame);
    } else if (frame.format != in_format_ || frame.sample_rate != in_rate_ ||
               av_channel_layout_compare(&frame.ch_layout, &in_layout_) != 0) {
        push(nullptr);  // what the old chain still holds goes out first
        // The flush itself may have satisfied the sink, in which case no new graph is needed.
        if (stopped_) return;
        configure(frame);
    }
    push(&frame);
}

// A second call does nothing. A branch that never got a frame has no graph to flush, and a stopped
// one drops what its chain still holds; the sink's finish() is called in both cases. The flag is
// set before that call, so a sink that throws there is not finished twice.
void FilterBranch::finish() {
    if (finished_) return;
    if (graph_ && !stopped_) push(nullptr);
    finished_ = true;
    if (branch_.sink) branch_.sink->finish();
}

void FilterBranch::push(const AVFrame* frame) {
    // KEEP_REF makes the source take its own reference instead of moving the contents out, so the
    // caller's frame stays intact despite the const_cast. A null frame marks the end of the
    // stream.
    check(av_buffersrc_add_frame_flags(source_, const_cast<AVFrame*>(frame), AV_BUFFERSRC_FLAG_KEEP_REF),
          "cannot filter the samples");
    drain();
}

// One input frame may yield no output or several frames, so this loops until the graph asks for
// more input (EAGAIN) or, after a flush, reports the end.
void FilterBranch::drain() {
    for (;;) {
        const int rc = av_buffersink_get_frame(sink_, out_.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return;
        check(rc, "cannot filter the samples");
        const AVFrame& f = *out_;
        SampleBlock block;
        // Packed formats keep all channels interleaved in the first plane. The pointer is good
        // only until the unref below, so a sink that needs the samples later must copy them.
        block.data = f.data[0];
        block.frames = static_cast<std::size_t>(f.nb_samples);
        block.format = {sample_type(f.format), f.sample_rate, f.ch_layout.nb_channels};
        if (branch_.wants_metadata) {
            metadata_.clear();
            const AVDictionaryEntry* e = nullptr;
            while ((e = av_dict_get(f.metadata, "", e, AV_DICT_IGNORE_SUFFIX))) metadata_.emplace_back(e->key, e->value);
            block.metadata = &metadata_;
        }
        if (!stopped_ && branch_.sink) {
            // start() is called once per branch, even if the graph is rebuilt later; the format
            // carried by each block is the one that describes its samples.
            if (!started_) {
                branch_.sink->start(block.format);
                started_ = true;
            }
            branch_.sink->consume(block);
            // The loop goes on after the sink has had enough, but the remaining frames are only
            // released, not delivered.
            if (!branch_.sink->wants_more()) stopped_ = true;
        }
        av_frame_unref(out_.get());
    }
}

}  // namespace redudedid::decoding
