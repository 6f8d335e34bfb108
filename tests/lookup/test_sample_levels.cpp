// The sample peak, RMS and true peak the loudness branches compute from the
// samples themselves, against the statistics filter they stand in for.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "lookup/measuring/loudness.h"
#include "lookup/measuring/sample_levels.h"
#include "tests/support/test_support.h"

namespace {

namespace dec = redudedid::decoding;

std::string printed(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%f", value);
    return text;
}

dec::SampleBlock block_of(const std::vector<double>& samples, int channels) {
    dec::SampleBlock block;
    block.data = samples.data();
    block.frames = samples.size() / static_cast<std::size_t>(channels);
    block.format = {dec::SampleType::f64, 48000, channels};
    return block;
}

TEST(SampleLevels, PeakAndRmsOverEveryChannel) {
    lookup::LevelSink sink;
    EXPECT_FALSE(sink.levels().peak_level());
    EXPECT_FALSE(sink.levels().rms_level());

    sink.consume(block_of({0.5, -0.25, -0.75, 0.125}, 2));
    sink.consume(block_of({0.0, 0.25}, 2));
    sink.consume(block_of({0.1, 0.1}, 2));
    EXPECT_EQ(sink.levels().peak_level(), printed(20 * std::log10(0.75)));
    // Each channel's sum of squares in sample order, then the channels'.
    const double squares = (0.25 + 0.5625 + 0.0 + 0.01) + (0.0625 + 0.015625 + 0.0625 + 0.01);
    EXPECT_EQ(sink.levels().rms_level(), printed(20 * std::log10(std::sqrt(squares / 8))));

    lookup::LevelSink silent;
    silent.consume(block_of({0.0, 0.0, 0.0}, 1));
    EXPECT_EQ(silent.levels().peak_level(), "-inf");
    EXPECT_EQ(silent.levels().rms_level(), "-inf");

    // The peak alone, over blocks longer and shorter than its lanes.
    lookup::LevelSink peak(false);
    std::vector<double> ramp;
    for (int i = 0; i < 21; ++i) ramp.push_back(0.01 * i - 0.1);
    ramp[13] = -0.875;
    peak.consume(block_of(ramp, 3));
    peak.consume(block_of({0.5, 0.25, -0.125}, 3));
    EXPECT_EQ(peak.levels().peak_level(), printed(20 * std::log10(0.875)));
    EXPECT_FALSE(peak.levels().rms_level());

    // The branches always deliver doubles.
    std::vector<float> floats = {0.5f};
    dec::SampleBlock wrong;
    wrong.data = floats.data();
    wrong.frames = 1;
    wrong.format = {dec::SampleType::f32, 48000, 1};
    EXPECT_THROW(silent.consume(wrong), dec::DecodeError);
}

// The overall peak and RMS levels ffmpeg's statistics filter prints for a
// file (its last frame's, which cover the whole stream), as texts.
std::pair<std::optional<std::string>, std::optional<std::string>> ffmpeg_levels(const std::string& path) {
    const common::process::Result r = testsupport::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", path, "-af",
         "aformat=sample_fmts=dbl,astats=metadata=1:reset=0:measure_perchannel=none:"
         "measure_overall=Peak_level+RMS_level,ametadata=mode=print:file=-",
         "-f", "null", "-"});
    EXPECT_TRUE(r.ok()) << r.err;
    std::pair<std::optional<std::string>, std::optional<std::string>> levels;
    std::size_t pos = 0;
    while (pos < r.out.size()) {
        std::size_t nl = r.out.find('\n', pos);
        if (nl == std::string::npos) nl = r.out.size();
        const std::string line = r.out.substr(pos, nl - pos);
        pos = nl + 1;
        for (auto [key, value] : {std::pair{"lavfi.astats.Overall.Peak_level=", &levels.first},
                                  std::pair{"lavfi.astats.Overall.RMS_level=", &levels.second}})
            if (line.starts_with(key)) *value = line.substr(std::string_view(key).size());
    }
    return levels;
}

// The native branch as the loudness meter takes it, against the statistics
// filter of the ffmpeg program on the same file. The texts are equal to the digit.
TEST(SampleLevels, EqualTheStatisticsFilterOnDecodedFiles) {
    testsupport::TempDir dir;
    struct Case {
        const char* name;
        testsupport::Tone tone;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"noise16.flac", {.seconds = 3.0, .rate = 44100, .channels = 2, .amplitude = 0.7, .wave = "noise"}, {"-sample_fmt", "s16"}},
        {"noise24.flac", {.seconds = 2.0, .rate = 96000, .channels = 2, .amplitude = 0.9, .wave = "noise"}, {"-sample_fmt", "s32"}},
        {"square.wav", {.seconds = 2.0, .rate = 48000, .channels = 1, .amplitude = 0.3, .wave = "square"}, {"-c:a", "pcm_s24le"}},
        {"sine.mp3", {.seconds = 3.0, .rate = 44100, .channels = 2, .amplitude = 0.5}, {}},
        {"six.flac", {.seconds = 2.0, .rate = 48000, .channels = 6, .amplitude = 0.4, .wave = "noise"}, {}},
        {"hires.flac", {.seconds = 1.0, .rate = 192000, .channels = 2, .amplitude = 0.6, .wave = "noise"}, {"-sample_fmt", "s32"}},
        {"silence.flac", {.seconds = 1.0, .rate = 44100, .channels = 2, .wave = "silence"}, {}},
    };
    std::vector<std::string> names;
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::synth(dir / c.name, c.tone, c.args)) << c.name;
        names.push_back(c.name);
    }
    ASSERT_TRUE(testsupport::write_dsf(dir / "tone.dsf", 1.0, 2, 2822400, {}, 5000.0));
    names.push_back("tone.dsf");

    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        dec::Decoder decoder((dir / name).string());
        lookup::LevelSink levels;
        lookup::LevelSink peak_only(false);
        decoder.run({lookup::loudness_branch(levels), lookup::loudness_branch(peak_only)});
        const auto [peak, rms] = ffmpeg_levels((dir / name).string());
        ASSERT_TRUE(peak && rms);
        EXPECT_EQ(levels.levels().peak_level(), peak);
        EXPECT_EQ(levels.levels().rms_level(), rms);
        EXPECT_EQ(peak_only.levels().peak_level(), peak);
    }
}

}  // namespace
