// Opus frame-grid evidence: a short signal through libopus, decoded at its
// own 48 kHz, shows the empty band above 20 kHz at one phase of its
// 960-sample frames (the same at every bit rate, the encoder's delay being
// fixed), also after a gain; the signal itself shows none, nor does the
// signal cut at 20 kHz by a steep lossless low-pass.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/process.h"
#include "lookup/provenance/opus_grid.h"
#include "tests/lookup/grid_stretches.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRate = 48000;

common::process::Result run(const std::vector<std::string>& argv) {
    common::process::Options options;
    options.timeout = std::chrono::seconds(60);
    return common::process::run(argv, options);
}

void must(const std::vector<std::string>& argv) {
    const auto r = run(argv);
    ASSERT_TRUE(r.ok()) << argv[0] << ": " << r.err.substr(0, 400);
}

void ffmpeg(std::vector<std::string> args) {
    args.insert(args.begin(), {"ffmpeg", "-nostdin", "-v", "error", "-y"});
    must(args);
}

// Three seconds of music-like sound: pink noise swelling and fading, with
// tones, stereo, 24 bits at 48 kHz.
void make_source(const std::filesystem::path& out) {
    ffmpeg({"-f", "lavfi", "-i", "anoisesrc=color=pink:a=0.2:seed=5:r=48000:d=3", "-f", "lavfi", "-i",
            "aevalsrc='0.2*sin(2*PI*440*t)|0.1*sin(2*PI*660*t)+0.03*sin(2*PI*9000*t)':s=48000:d=3", "-filter_complex",
            "[0]aformat=channel_layouts=stereo[n];[n][1]amix=inputs=2:normalize=0,volume='0.6+0.3*sin(2*PI*t/1.3)':eval=frame",
            "-sample_fmt", "s32", out.string()});
}

// Stretches at 1 and 1.7 s of a file, decoded to 32-bit stereo.
std::vector<lookup::GridStretch> stretches_of(const std::filesystem::path& file) {
    return gridtest::stretches_of(file, {48000, 81600}, true);
}

TEST(OpusGrid, LibopusAtEveryRateLeavesItsBandEmptyAtOnePhase) {
    const testsupport::TempDir dir;
    const auto source = dir / "source.flac";
    make_source(source);

    struct Row { const char* name; std::vector<std::string> decode; };
    const Row rows[] = {
        {"96k", {"-sample_fmt", "s32"}},
        {"160k", {"-sample_fmt", "s32"}},
        {"256k", {"-sample_fmt", "s32"}},
        // A gain after decoding scales the band with the rest: still empty.
        {"160k", {"-af", "volume=0.7", "-sample_fmt", "s32"}},
    };
    std::optional<int> phase;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + (row.decode.size() > 2 ? " with a gain" : ""));
        const auto opus = dir / (std::string(row.name) + ".opus");
        ffmpeg({"-i", source.string(), "-c:a", "libopus", "-b:a", row.name, opus.string()});
        std::vector<std::string> decode{"-i", opus.string()};
        decode.insert(decode.end(), row.decode.begin(), row.decode.end());
        decode.push_back((dir / "decoded.flac").string());
        ffmpeg(decode);
        const auto decoded = stretches_of(dir / "decoded.flac");
        const auto grid = lookup::find_opus_grid(decoded, kRate);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->codec, "Opus");
        EXPECT_EQ(grid->block, lookup::kOpusFrame);
        EXPECT_EQ(grid->stretches_agreeing, 2);
        EXPECT_GE(grid->contrast, lookup::kOpusGridDropDb);
        EXPECT_EQ(grid->contrast_needed, lookup::kOpusGridDropDb);
        EXPECT_NEAR(grid->usual_band_db - grid->band_db, grid->contrast, 1e-9);
        if (phase) {
            EXPECT_EQ(grid->offset, *phase);
        }
        phase = grid->offset;

        // In the mid channel the band is far lower at that phase than at
        // any other one.
        const auto levels = lookup::opus_band_levels(lookup::grid_domains(decoded[0])[2]);
        const auto local = static_cast<std::size_t>((grid->offset + lookup::kOpusFrame - decoded[0].start % lookup::kOpusFrame) %
                                                    lookup::kOpusFrame);
        for (std::size_t o = 0; o < levels.size(); ++o)
            if (o != local) {
                EXPECT_GT(levels[o], levels[local] + 10.0) << "phase " << o;
            }
    }
}

TEST(OpusGrid, LosslessSoundShowsNone) {
    const testsupport::TempDir dir;
    const auto source = dir / "source.flac";
    make_source(source);
    EXPECT_FALSE(lookup::find_opus_grid(stretches_of(source), kRate));

    // Cut at 20 kHz by a steep low-pass, as some masters are: empty above
    // at every phase alike.
    ffmpeg({"-i", source.string(), "-af", "firequalizer=gain='if(lt(f,19900),0,-150)':delay=0.05:accuracy=1", "-sample_fmt", "s32",
            (dir / "cut.flac").string()});
    EXPECT_FALSE(lookup::find_opus_grid(stretches_of(dir / "cut.flac"), kRate));
}

TEST(OpusGrid, NoGridInSilenceNorWithoutStretches) {
    const std::vector<lookup::GridStretch> quiet{{0, std::vector<double>(lookup::kGridStretchFrames, 0.0), {}}};
    EXPECT_FALSE(lookup::find_opus_grid(quiet, kRate));
    EXPECT_FALSE(lookup::find_opus_grid({}, kRate));
}

}  // namespace
