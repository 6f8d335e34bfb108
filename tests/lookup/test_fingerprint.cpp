/*
 * Checks the library's audio fingerprint against the output of the fpcalc program, then drives the
 * sink behind it by hand. The file tests compare both the fingerprint text and the duration in
 * whole seconds, and expect an exception for input that can't be decoded. The sink test feeds
 * blocks of one second to pin down where it stops and how often it calls back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <nlohmann/json.hpp>

#include "lookup/measuring/fingerprint.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// What `fpcalc -json` prints for the file: the reference.
lookup::Fingerprint fpcalc(const fs::path& file) {
    auto run = testsupport::run({"fpcalc", "-json", file.string()});
    // With exceptions turned off, bad output parses to a discarded value, which is no object, so
    // the function returns an empty fingerprint.
    const auto j = nlohmann::json::parse(run.out, nullptr, false);
    if (!j.is_object() || !j.contains("fingerprint")) return {};
    // The duration is rounded down to match the library's whole seconds: 12.4 becomes 12.
    return {j["fingerprint"].get<std::string>(), static_cast<long long>(std::floor(j["duration"].get<double>()))};
}

TEST(Fingerprint, EqualsFpcalcsOnEveryKindOfFile) {
    testsupport::TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "noise 12s é.flac", {.seconds = 12.4, .wave = "noise"}, {"-sample_fmt", "s16"}));
    ASSERT_TRUE(testsupport::synth(dir / "flac24 96k.flac", {.seconds = 6.0, .rate = 96000, .wave = "noise"},
                                   {"-sample_fmt", "s32"}));
    ASSERT_TRUE(testsupport::synth(dir / "pcm24.wav", {.seconds = 5.5, .rate = 48000, .channels = 1, .wave = "noise"},
                                   {"-c:a", "pcm_s24le"}));
    ASSERT_TRUE(testsupport::synth(dir / "lossy.mp3", {.seconds = 7.5, .wave = "noise"}));
    ASSERT_TRUE(testsupport::write_dsf(dir / "tone.dsf", 4.0, 2, 2822400, {}, 700.0));
    // Longer than the 120 s the fingerprint covers; the duration is the whole file's.
    ASSERT_TRUE(testsupport::synth(dir / "long.flac", {.seconds = 131.0, .rate = 11025, .channels = 1, .wave = "noise"}));
    for (const char* name : {"noise 12s é.flac", "flac24 96k.flac", "pcm24.wav", "lossy.mp3", "tone.dsf", "long.flac"}) {
        const lookup::Fingerprint theirs = fpcalc(dir / name);
        // Stops here if fpcalc gave nothing, since an empty reference says nothing about the
        // library's result.
        ASSERT_FALSE(theirs.fingerprint.empty()) << name;
        const lookup::Fingerprint ours = lookup::fingerprint((dir / name).string());
        EXPECT_EQ(ours.fingerprint, theirs.fingerprint) << name;
        EXPECT_EQ(ours.duration, theirs.duration) << name;
    }
    EXPECT_EQ(lookup::fingerprint((dir / "long.flac").string()).duration, 131);
}

TEST(Fingerprint, FilesThatCannotBeDecodedThrow) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "not audio\n");
    fs::create_directory(dir / "folder.flac");
    for (const char* name : {"notes.flac", "missing.flac", "folder.flac"})
        EXPECT_THROW(lookup::fingerprint((dir / name).string()), std::runtime_error) << name;
}

// The sink stops wanting samples once 120 s are in and reports once.
TEST(FingerprintSink, StopsAfter120SecondsAndReportsOnce) {
    int reports = 0;
    std::optional<lookup::Fingerprint> got;
    // 300.7 is the length of the whole file. It comes back as 300 although only 120 s of samples
    // are fed in.
    lookup::FingerprintSink sink(300.7, [&](std::optional<lookup::Fingerprint> fp, std::string) {
        ++reports;
        got = fp;
    });
    const redudedid::decoding::BlockFormat format{redudedid::decoding::SampleType::s16, 8000, 1};
    sink.start(format);
    std::vector<int16_t> second(8000);
    // The arithmetic is unsigned and wraps below zero, but the cast brings it back into -10000 to
    // 9999: i = 1 gives -2081 and i = 2 gives 5838.
    for (size_t i = 0; i < second.size(); ++i) second[i] = static_cast<int16_t>((i * 7919) % 20000 - 10000);
    redudedid::decoding::SampleBlock block;
    // The block only points at the samples, so the vector must stay alive and unresized while
    // blocks are consumed.
    block.data = second.data();
    block.frames = second.size();
    block.format = format;
    // 8000 frames at 8000 Hz make one second, so after 119 blocks the sink still wants more and
    // the 120th fills it.
    for (int s = 0; s < 119; ++s) sink.consume(block);
    EXPECT_TRUE(sink.wants_more());
    EXPECT_EQ(reports, 0);
    sink.consume(block);
    EXPECT_FALSE(sink.wants_more());
    sink.finish();
    EXPECT_EQ(reports, 1);
    ASSERT_TRUE(got);
    EXPECT_FALSE(got->fingerprint.empty());
    EXPECT_EQ(got->duration, 300);
}

}  // namespace
