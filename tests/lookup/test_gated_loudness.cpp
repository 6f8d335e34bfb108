// The gated loudness against libebur128 fed the same samples, on real
// recordings (the spoken channel names, shutter and bells of Debian's
// freedesktop sound theme, one after the other) at several rates and
// channel counts: integrated loudness, loudness range and the gating
// blocks' summary within 0.05 LU; and silence, short streams, odd block
// sizes.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <optional>
#include <span>
#include <vector>

#include "lookup/measuring/gated_loudness.h"
#include "lookup/measuring/loudness_blocks.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

const fs::path kSounds = "/usr/share/sounds/freedesktop/stereo";

// Every sound of the theme decoded to interleaved doubles at `rate` with
// `channels` channels (ffmpeg's default layouts), one after the other.
std::vector<double> real_recordings(int rate, int channels) {
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(kSounds))
        if (e.path().extension() == ".oga") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    std::vector<double> x;
    for (const fs::path& f : files) {
        const auto r = testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-i", f.string(), "-ar", std::to_string(rate),
                                         "-ac", std::to_string(channels), "-f", "f64le", "-"});
        EXPECT_TRUE(r.ok()) << f << ": " << r.err;
        const std::size_t at = x.size();
        x.resize(at + r.out.size() / sizeof(double));
        std::memcpy(x.data() + at, r.out.data(), (x.size() - at) * sizeof(double));
    }
    return x;
}

struct Reference {
    double lufs = 0, lra = 0;
    lookup::LoudnessBlocks blocks;
};

// libebur128 as the loudness scanners use it, its 400 ms blocks read as
// they end.
Reference libebur128(const std::vector<double>& x, int rate, int channels) {
    ebur128_state* st = ebur128_init(static_cast<unsigned>(channels), static_cast<unsigned long>(rate),
                                     EBUR128_MODE_I | EBUR128_MODE_LRA);
    const std::size_t step = (static_cast<std::size_t>(rate) + 5) / 10;
    const std::size_t frames = x.size() / static_cast<std::size_t>(channels);
    Reference r;
    for (std::size_t at = 0, steps = 0; at + step <= frames; at += step) {
        ebur128_add_frames_double(st, x.data() + at * static_cast<std::size_t>(channels), step);
        double block = 0;
        if (++steps >= 4 && ebur128_loudness_momentary(st, &block) == EBUR128_SUCCESS) r.blocks.add_block(block);
    }
    ebur128_loudness_global(st, &r.lufs);
    ebur128_loudness_range(st, &r.lra);
    ebur128_destroy(&st);
    return r;
}

struct Figures {
    std::optional<double> lufs;
    double lra = 0;
    lookup::LoudnessBlocks blocks;
};

Figures measured(const std::vector<double>& x, int rate, int channels, std::size_t block) {
    lookup::GatedLoudness g(rate, channels);
    const std::size_t frames = x.size() / static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < frames; at += block)
        g.add(x.data() + at * static_cast<std::size_t>(channels), std::min(block, frames - at));
    return {g.integrated(), g.range(), g.blocks()};
}

TEST(GatedLoudness, AgreesWithLibebur128OnRealRecordings) {
    ASSERT_TRUE(fs::exists(kSounds)) << "needs Debian's sound-theme-freedesktop";
    struct Case {
        int rate, channels;
    };
    for (const Case c : {Case{48000, 2}, Case{44100, 1}, Case{96000, 2}, Case{48000, 6}, Case{22050, 5}}) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz, " + std::to_string(c.channels) + " channels");
        const auto x = real_recordings(c.rate, c.channels);
        ASSERT_GT(x.size(), static_cast<std::size_t>(30 * c.rate * c.channels));
        const Reference ref = libebur128(x, c.rate, c.channels);
        // Whole 100 ms steps only, as libebur128 was fed.
        const std::size_t step = (static_cast<std::size_t>(c.rate) + 5) / 10;
        const std::vector<double> whole(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(
                                                                    x.size() / (step * c.channels) * step * c.channels));
        for (std::size_t block : {std::size_t{4096}, std::size_t{333}}) {
            const auto g = measured(whole, c.rate, c.channels, block);
            ASSERT_TRUE(g.lufs);
            EXPECT_NEAR(*g.lufs, ref.lufs, 0.05) << block;
            EXPECT_NEAR(g.lra, ref.lra, 0.05) << block;
            EXPECT_GT(ref.lra, 3.0);  // speech and pauses: a real range
            // The same blocks, give or take one landing in the next bin.
            const auto& ours = g.blocks;
            EXPECT_EQ(ours.blocks(), ref.blocks.blocks());
            const auto a = lookup::album_loudness(std::span(&ours, 1)), b = lookup::album_loudness(std::span(&ref.blocks, 1));
            ASSERT_TRUE(a && b);
            EXPECT_NEAR(*a, *b, 0.05);
        }
    }
}

TEST(GatedLoudness, SilenceAndShortStreamsHaveNoLoudness) {
    struct Case {
        const char* name;
        std::size_t frames;
        double value;
    };
    for (const Case c : {Case{"digital silence", 48000 * 5, 0.0}, Case{"under the absolute gate", 48000 * 5, 1e-4},
                         Case{"under 400 ms", 48000 * 39 / 100, 0.5}, Case{"nothing", 0, 0.0}}) {
        SCOPED_TRACE(c.name);
        const std::vector<double> x(c.frames * 2, c.value);
        const auto g = measured(x, 48000, 2, 1000);
        EXPECT_FALSE(g.lufs.has_value());
        EXPECT_EQ(g.lra, 0.0);
        EXPECT_EQ(g.blocks.blocks(), 0u);
    }
    EXPECT_THROW(lookup::GatedLoudness(0, 2), std::invalid_argument);
    EXPECT_THROW(lookup::GatedLoudness(48000, 0), std::invalid_argument);
}

}  // namespace
