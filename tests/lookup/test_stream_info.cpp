#include <gtest/gtest.h>

#include "lookup/settings.h"
#include "lookup/media_tools.h"
#include "lookup/stream_info.h"
#include "tests/support/test_support.h"

namespace {

using lookup::SampleRate;
using lookup::StreamInfo;

std::string streams(const std::string& stream) { return R"({"streams": [)" + stream + "]}"; }

TEST(StreamInfoParse, FormsOfTheProbersReply) {
    struct Case {
        std::string json;
        std::optional<SampleRate> rate;
        std::optional<long long> bits;
        std::optional<long long> channels;
        std::optional<std::string> codec;
    };
    const std::vector<Case> cases = {
        {streams(R"({"codec_name":"dsd_lsbf_planar","sample_rate":"352800","channels":2,"bits_per_sample":8})"),
         SampleRate("DSD64"), 1, 2, "dsd_lsbf_planar"},
        {streams(R"({"codec_name":"DSD_MSBF","sample_rate":"705600","channels":2})"), SampleRate("DSD128"), 1, 2,
         "DSD_MSBF"},
        {streams(R"({"codec_name":"dsd_lsbf","sample_rate":"1058400","channels":2})"), SampleRate("8467kHz"), 1, 2,
         "dsd_lsbf"},
        {streams(R"({"codec_name":"dsd_lsbf","sample_rate":"2822400","channels":6})"), SampleRate("DSD512"), 1, 6,
         "dsd_lsbf"},
        {streams(R"({"codec_name":"flac","sample_rate":"44100","channels":2,"bits_per_sample":0,)"
                 R"("bits_per_raw_sample":"16"})"),
         SampleRate(44100LL), 16, 2, "flac"},
        {streams(R"({"codec_name":"pcm_s24le","sample_rate":"96000","channels":2,"bits_per_sample":24})"),
         SampleRate(96000LL), 24, 2, "pcm_s24le"},
        {streams(R"({"codec_name":"mp3","sample_rate":"48000","channels":1})"), SampleRate(48000LL), std::nullopt,
         1, "mp3"},
        {streams(R"({"sample_rate":"44100"})"), SampleRate(44100LL), std::nullopt, std::nullopt, ""},
        // What the prober says of a text file named .flac: no audio at all.
        {streams(R"({"codec_name":"flac","sample_rate":"0","channels":0,"bits_per_sample":0})"), {}, {}, {}, {}},
        {streams(R"({"codec_name":"flac","channels":2})"), SampleRate(0LL), std::nullopt, 2, "flac"},
        // Failures leave all four empty.
        {streams(R"({"codec_name":"flac","sample_rate":"fast","channels":2})"), {}, {}, {}, {}},
        {streams(R"({"codec_name":"flac","sample_rate":"44100","bits_per_raw_sample":"sixteen"})"), {}, {}, {}, {}},
        {streams(""), {}, {}, {}, {}},
        {R"({})", {}, {}, {}, {}},
        {R"({"streams": {"sample_rate": "44100"}})", {}, {}, {}, {}},
        {R"([{"sample_rate": "44100"}])", {}, {}, {}, {}},
        {streams(R"("not an object")"), {}, {}, {}, {}},
        {"", {}, {}, {}, {}},
        {"<html>oops</html>", {}, {}, {}, {}},
    };
    for (const auto& c : cases) {
        StreamInfo info = lookup::parse_stream_info(c.json);
        EXPECT_EQ(info.sample_rate, c.rate) << c.json;
        EXPECT_EQ(info.bit_depth, c.bits) << c.json;
        EXPECT_EQ(info.channels, c.channels) << c.json;
        EXPECT_EQ(info.codec, c.codec) << c.json;
    }
}

TEST(StreamInfoProbe, RealFilesThroughFfprobe) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "stereo-44100-16bit-sine.flac", {.seconds = 0.2}, {"-sample_fmt", "s16"}));
    StreamInfo flac = lookup::audio_info((dir / "stereo-44100-16bit-sine.flac").string());
    EXPECT_EQ(flac.sample_rate, SampleRate(44100LL));
    EXPECT_EQ(flac.bit_depth, 16);
    EXPECT_EQ(flac.channels, 2);
    EXPECT_EQ(flac.codec, "flac");

    ASSERT_TRUE(testsupport::write_dsf(dir / "it's a \"dsd\" file ñ.dsf", 0.05));
    StreamInfo dsf = lookup::audio_info((dir / "it's a \"dsd\" file ñ.dsf").string());
    EXPECT_EQ(dsf.sample_rate, SampleRate("DSD64"));
    EXPECT_EQ(dsf.bit_depth, 1);
    EXPECT_EQ(dsf.channels, 2);
}

TEST(StreamInfoProbe, NoAudioOrNoProberGivesAllEmpty) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "plain text\n");
    testsupport::write_file(dir / "empty.flac", "");
    ASSERT_TRUE(testsupport::synth(dir / "ok.flac", {.seconds = 0.1}));
    for (const auto& [file, prober] : std::vector<std::pair<std::string, std::string>>{
             {"notes.flac", lookup::tools().ffprobe},
             {"empty.flac", lookup::tools().ffprobe},
             {"missing.flac", lookup::tools().ffprobe},
             {"ok.flac", (dir / "no-such-ffprobe").string()}}) {
        StreamInfo info = lookup::audio_info((dir / file).string(), prober);
        EXPECT_FALSE(info.sample_rate || info.bit_depth || info.channels || info.codec) << file;
    }
}

}  // namespace

namespace {

TEST(MediaToolInput, RelativeNamesThatLookLikeOptionsOrProtocolsStayFiles) {
    struct Case {
        const char* path;
        const char* expected;
    };
    for (const Case& c : {Case{"/abs/-x:y.flac", "/abs/-x:y.flac"}, Case{"a/b.flac", "a/b.flac"},
                          Case{"-i.flac", "./-i.flac"}, Case{"concat:a.flac|b.flac", "./concat:a.flac|b.flac"},
                          Case{"dir/http:x.flac", "./dir/http:x.flac"}, Case{"", ""}}) {
        EXPECT_EQ(lookup::media_tools::input_path(c.path), c.expected) << c.path;
    }

    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "-rate:44100.flac", {.seconds = 0.1}));
    const auto old = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    StreamInfo info = lookup::audio_info("-rate:44100.flac");
    std::filesystem::current_path(old);
    EXPECT_EQ(info.sample_rate, SampleRate(44100LL));
}

}  // namespace
