// One consumer's filter chain: abuffer -> the branch's chain -> abuffersink,
// built on the first decoded frame (the way the ffmpeg program configures
// its graphs) and rebuilt when the decoded format changes mid-stream. Runs
// on whichever thread feeds it; private to redudedid/decoding.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "redudedid/decoding/av_handles.h"
#include "redudedid/decoding/decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

namespace redudedid::decoding {

class FilterBranch {
public:
    explicit FilterBranch(Branch branch);
    ~FilterBranch();
    FilterBranch(const FilterBranch&) = delete;
    FilterBranch& operator=(const FilterBranch&) = delete;

    // Filters one decoded frame (left unchanged) and hands the results to the
    // sink. Throws DecodeError when the chain cannot be built or fails.
    void feed(const AVFrame& frame);
    // Flushes the chain and calls the sink's finish().
    void finish();
    // False once the sink has had enough; the branch then takes no more frames.
    bool wants_more() const { return !stopped_; }

private:
    void configure(const AVFrame& frame);
    void push(const AVFrame* frame);  // nullptr: end of stream
    void drain();

    Branch branch_;
    FilterGraphPtr graph_;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    FramePtr out_;
    int in_format_ = -1;
    int in_rate_ = 0;
    AVChannelLayout in_layout_{};
    bool started_ = false;
    bool stopped_ = false;
    bool finished_ = false;
    std::vector<std::pair<std::string, std::string>> metadata_;
};

}  // namespace redudedid::decoding
