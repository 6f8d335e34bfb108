// One consumer's conversion: the decoded frames turned into the interleaved
// sample type, rate and channel count its `FormatRequest` names, through a
// libswresample context made on the first frame (and made again, after the
// old one's tail is out, when the decoded format changes mid-stream).
// Frames already in the requested form go to the sink as they are. Runs on
// whichever thread feeds it; private to redudedid/decoding.
#pragma once

#include <cstdint>
#include <vector>

#include "redudedid/decoding/av_handles.h"
#include "redudedid/decoding/decoder.h"

extern "C" {
#include <libavutil/channel_layout.h>
}

struct SwrContext;

namespace redudedid::decoding {

class ConvertBranch {
public:
    explicit ConvertBranch(Branch branch);
    ~ConvertBranch();
    ConvertBranch(const ConvertBranch&) = delete;
    ConvertBranch& operator=(const ConvertBranch&) = delete;

    // Converts one decoded frame (left unchanged) and hands the result to
    // the sink. Throws DecodeError when the conversion cannot be set up or fails.
    void feed(const AVFrame& frame);
    // Hands over what the resampler still holds and calls the sink's finish().
    void finish();
    // False once the sink has had enough; the branch then takes no more frames.
    bool wants_more() const { return !stopped_; }

private:
    void configure(const AVFrame& frame);
    // Converts `frames` samples of `planes` (nullptr: the resampler's tail).
    void convert(const std::uint8_t* const* planes, int frames);
    void deliver(const void* data, std::size_t frames);

    Branch branch_;
    SwrContext* swr_ = nullptr;  // none while frames need no conversion
    bool configured_ = false;
    BlockFormat out_format_;
    std::vector<std::uint8_t> out_;
    int in_format_ = -1;
    int in_rate_ = 0;
    AVChannelLayout in_layout_{};
    bool started_ = false;
    bool stopped_ = false;
    bool finished_ = false;
};

}  // namespace redudedid::decoding
