/*
 * Checks how a stream's raw facts become the sample rate, bit depth, channel count and codec shown
 * to the lookup. Hand-built facts go straight to stream_info_of, which covers odd values without
 * needing files. Real files then go through audio_info and are compared field by field with what
 * ffprobe says of the same file. The remaining tests cover inputs without audio and a file name
 * that could be taken for something else.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "lookup/file/stream_info.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lookup::SampleRate;
using lookup::StreamInfo;
using redudedid::decoding::StreamFacts;

// Zero bits stand for a stream that declares no depth, which is why both bit counts default to 0.
StreamFacts facts(std::string codec, int rate, int channels, int bits = 0, int raw_bits = 0) {
    StreamFacts f;
    f.codec_name = std::move(codec);
    f.sample_rate = rate;
    f.channels = channels;
    f.bits_per_sample = bits;
    f.bits_per_raw_sample = raw_bits;
    return f;
}

TEST(StreamInfoFacts, RatesLabelsAndBitDepths) {
    struct Case {
        StreamFacts facts;
        std::optional<SampleRate> rate;
        std::optional<long long> bits;
        std::optional<long long> channels;
        std::optional<std::string> codec;
    };
    // DSD rates arrive in bytes per second and are multiplied by 8: 352800 * 8 = 2822400, which is
    // 64 * 44100, hence DSD64. 1058400 * 8 = 8467200 is 192 times 44100 and gets a label in kHz
    // instead. DSD depth is 1 even where 8 bits are declared, and an upper-case codec name is
    // recognised but kept as written.
    const std::vector<Case> cases = {
        {facts("dsd_lsbf_planar", 352800, 2, 8), SampleRate("DSD64"), 1, 2, "dsd_lsbf_planar"},
        {facts("DSD_MSBF", 705600, 2), SampleRate("DSD128"), 1, 2, "DSD_MSBF"},
        {facts("dsd_lsbf", 1058400, 2), SampleRate("8467kHz"), 1, 2, "dsd_lsbf"},
        {facts("dsd_lsbf", 2822400, 6), SampleRate("DSD512"), 1, 6, "dsd_lsbf"},
        // No declared bits per sample: the decoder's raw bits count.
        {facts("flac", 44100, 2, 0, 16), SampleRate(44100LL), 16, 2, "flac"},
        {facts("pcm_s24le", 96000, 2, 24), SampleRate(96000LL), 24, 2, "pcm_s24le"},
        {facts("mp3", 48000, 1), SampleRate(48000LL), std::nullopt, 1, "mp3"},
        {facts("", 44100, 0), SampleRate(44100LL), std::nullopt, 0, ""},
        {facts("flac", 0, 2), SampleRate(0LL), std::nullopt, 2, "flac"},
        // A stream of 0 Hz and no channels is no audio.
        {facts("flac", 0, 0), {}, {}, {}, {}},
    };
    // Zero and empty are different results: a stream with a rate but no channels reports 0
    // channels and the codec "", while one with neither rate nor channels leaves all four fields
    // unset.
    for (const auto& c : cases) {
        StreamInfo info = lookup::stream_info_of(c.facts);
        EXPECT_EQ(info.sample_rate, c.rate) << c.facts.codec_name << " " << c.facts.sample_rate;
        EXPECT_EQ(info.bit_depth, c.bits) << c.facts.codec_name;
        EXPECT_EQ(info.channels, c.channels) << c.facts.codec_name;
        EXPECT_EQ(info.codec, c.codec) << c.facts.codec_name;
    }
}

// What the lookup read from `ffprobe -show_streams` of the first audio
// stream before it decoded in process: the reference.
StreamInfo probed(const fs::path& file) {
    auto run = testsupport::run({"ffprobe", "-v", "quiet", "-print_format", "json", "-show_streams",
                                 "-select_streams", "a:0", file.string()});
    StreamInfo info;
    // With exceptions turned off, bad or missing output gives a discarded value that is no object,
    // so the function returns an empty record instead of throwing.
    const auto doc = nlohmann::json::parse(run.out, nullptr, false);
    if (!doc.is_object() || !doc.contains("streams") || doc["streams"].empty()) return info;
    const auto& s = doc["streams"][0];
    // ffprobe prints the sample rate and the raw bits as JSON strings but bits_per_sample as a
    // number, hence the mix of stoll and plain reads.
    const long long rate = std::stoll(s.value("sample_rate", "0"));
    long long bits = s.value("bits_per_sample", 0);
    if (bits == 0 && s.contains("bits_per_raw_sample")) bits = std::stoll(s["bits_per_raw_sample"].get<std::string>());
    info.channels = s["channels"].get<long long>();
    info.codec = s.value("codec_name", "");
    if (info.codec->find("dsd") != std::string::npos) {
        // The same factor of 8 as in the table above, from bytes to single bits per second.
        info.sample_rate = SampleRate(lookup::dsd_rate_label(rate * 8));
        info.bit_depth = 1;
    } else {
        info.sample_rate = SampleRate(rate);
        // A depth of 0, as for MP3, leaves the field unset to match stream_info_of.
        if (bits) info.bit_depth = bits;
    }
    return info;
}

TEST(StreamInfoOpen, RealFilesGiveWhatTheProberGave) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "flac16.flac", {.seconds = 0.3}, {"-sample_fmt", "s16"}));
    ASSERT_TRUE(testsupport::synth(dir / "flac24 96k.flac", {.seconds = 0.3, .rate = 96000}, {"-sample_fmt", "s32"}));
    ASSERT_TRUE(testsupport::synth(dir / "pcm24.wav", {.seconds = 0.3, .channels = 1}, {"-c:a", "pcm_s24le"}));
    ASSERT_TRUE(testsupport::synth(dir / "mp3 48k.mp3", {.seconds = 0.5, .rate = 48000}));
    // Quotes, blanks and a non-ASCII letter in the name have to reach the decoder unchanged.
    ASSERT_TRUE(testsupport::write_dsf(dir / "it's a \"dsd\" file ñ.dsf", 0.05));
    ASSERT_TRUE(testsupport::write_dff(dir / "dsd128.dff", 0.05, 2, 5644800));
    for (const char* name : {"flac16.flac", "flac24 96k.flac", "pcm24.wav", "mp3 48k.mp3",
                             "it's a \"dsd\" file ñ.dsf", "dsd128.dff"}) {
        const StreamInfo ours = lookup::audio_info((dir / name).string());
        const StreamInfo theirs = probed(dir / name);
        // Without this, two empty records would agree and the comparisons would pass without
        // having read anything.
        ASSERT_TRUE(theirs.sample_rate) << name;
        EXPECT_EQ(ours.sample_rate, theirs.sample_rate) << name;
        EXPECT_EQ(ours.bit_depth, theirs.bit_depth) << name;
        EXPECT_EQ(ours.channels, theirs.channels) << name;
        EXPECT_EQ(ours.codec, theirs.codec) << name;
    }
    // Fixed values as well, since both sides use dsd_rate_label for DSD and would agree on a wrong
    // label.
    EXPECT_EQ(lookup::audio_info((dir / "it's a \"dsd\" file ñ.dsf").string()).sample_rate, SampleRate("DSD64"));
    EXPECT_EQ(lookup::audio_info((dir / "dsd128.dff").string()).sample_rate, SampleRate("DSD128"));
    // The encoder was given 32-bit samples, but the depth that counts is the 24 bits stored in the
    // stream.
    EXPECT_EQ(lookup::audio_info((dir / "flac24 96k.flac").string()).bit_depth, 24);
}

TEST(StreamInfoOpen, NoAudioGivesAllEmpty) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "plain text\n");
    testsupport::write_file(dir / "empty.flac", "");
    fs::create_directory(dir / "folder.flac");
    // Covers text under an audio extension, an empty file, a name that was never created and a
    // folder; none may throw or fill a field.
    for (const char* file : {"notes.flac", "empty.flac", "missing.flac", "folder.flac"}) {
        StreamInfo info = lookup::audio_info((dir / file).string());
        EXPECT_FALSE(info.sample_rate || info.bit_depth || info.channels || info.codec) << file;
    }
}

TEST(StreamInfoOpen, RelativeNamesThatLookLikeOptionsOrProtocolsStayFiles) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "-rate:44100.flac", {.seconds = 0.1}));
    const auto old = fs::current_path();
    // Only a relative name can begin with the dash; a full path would start with a slash and hide
    // the problem. The working directory belongs to the whole process, so it is put back before
    // the check.
    fs::current_path(dir.path());
    StreamInfo info = lookup::audio_info("-rate:44100.flac");
    fs::current_path(old);
    EXPECT_EQ(info.sample_rate, SampleRate(44100LL));
}

}  // namespace
