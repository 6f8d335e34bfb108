// A branch's conversion fed frames by hand: a stream whose rate changes
// midway keeps every sample the resampler holds at the change, and one
// already in the requested form reaches the sink untouched.
#include "redudedid/decoding/convert_branch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

using namespace redudedid::decoding;

class CountSink : public SampleSink {
public:
    void start(const BlockFormat& f) override {
        format = f;
        ++starts;
    }
    void consume(const SampleBlock& block) override {
        frames += block.frames;
        if (block.format.type == SampleType::s16) {
            const auto* v = static_cast<const std::int16_t*>(block.data);
            values.insert(values.end(), v, v + block.frames * static_cast<std::size_t>(block.format.channels));
        }
    }
    void finish() override { ++finishes; }

    BlockFormat format;
    std::size_t frames = 0;
    int starts = 0, finishes = 0;
    std::vector<std::int16_t> values;
};

// `count` frames of a 440 Hz stereo tone, planar 16-bit, at `rate`.
FramePtr tone_frame(int rate, int count, int first, AVSampleFormat format = AV_SAMPLE_FMT_S16P) {
    FramePtr f(av_frame_alloc());
    f->format = format;
    f->sample_rate = rate;
    f->nb_samples = count;
    const AVChannelLayout stereo = AV_CHANNEL_LAYOUT_STEREO;
    EXPECT_EQ(av_channel_layout_copy(&f->ch_layout, &stereo), 0);
    EXPECT_EQ(av_frame_get_buffer(f.get(), 0), 0);
    for (int i = 0; i < count; ++i) {
        const auto v = static_cast<std::int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 440.0 * (first + i) / rate)));
        if (format == AV_SAMPLE_FMT_S16P) {
            reinterpret_cast<std::int16_t*>(f->data[0])[i] = v;
            reinterpret_cast<std::int16_t*>(f->data[1])[i] = static_cast<std::int16_t>(-v);
        } else {
            reinterpret_cast<std::int16_t*>(f->data[0])[2 * i] = v;
            reinterpret_cast<std::int16_t*>(f->data[0])[2 * i + 1] = static_cast<std::int16_t>(-v);
        }
    }
    return f;
}

// One second at 48 kHz, then one at 44.1 kHz, into 8 kHz mono: two seconds
// out. Without the first resampler's tail (its filter delay) the change
// would lose a few milliseconds of audio.
TEST(ConvertBranch, ARateChangeMidStreamLosesNothing) {
    CountSink sink;
    ConvertBranch branch(Branch{{SampleType::f32, 8000, true}, &sink});
    for (int rate : {48000, 44100})
        for (int at = 0; at < rate; at += 1000) branch.feed(*tone_frame(rate, std::min(1000, rate - at), at));
    branch.finish();
    EXPECT_EQ(sink.starts, 1);
    EXPECT_EQ(sink.finishes, 1);
    EXPECT_EQ(sink.format.sample_rate, 8000);
    EXPECT_EQ(sink.format.channels, 1);
    EXPECT_EQ(sink.frames, 16000u);
}

// Interleaved 16-bit at the requested rate passes as it is; the planar
// form of the same samples is interleaved to the same values.
TEST(ConvertBranch, FramesInTheRequestedFormPassUnchanged) {
    CountSink packed, planar;
    ConvertBranch a(Branch{{SampleType::s16, 44100}, &packed});
    ConvertBranch b(Branch{{SampleType::s16, 44100}, &planar});
    a.feed(*tone_frame(44100, 4096, 0, AV_SAMPLE_FMT_S16));
    b.feed(*tone_frame(44100, 4096, 0, AV_SAMPLE_FMT_S16P));
    a.finish();
    b.finish();
    ASSERT_EQ(packed.values.size(), 2u * 4096u);
    EXPECT_EQ(packed.values, planar.values);
    EXPECT_EQ(packed.values[2], -packed.values[3]);
}

}  // namespace
