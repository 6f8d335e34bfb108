// MP3 granule-grid evidence: a short signal through LAME at a low, the
// highest and a variable bit rate shows its granule grid at one phase (the
// same for all, LAME's delay being fixed); the signal itself shows none.
// The polyphase window the analysis uses is checked against the decoder it
// was derived from.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "common/process.h"
#include "lookup/provenance/mp3_grid.h"
#include "tests/lookup/grid_stretches.h"
#include "tests/support/test_support.h"

namespace {

constexpr int kRate = 44100;

common::process::Result run(const std::vector<std::string>& argv) {
    common::process::Options options;
    options.timeout = std::chrono::seconds(60);
    return common::process::run(argv, options);
}

void must(const std::vector<std::string>& argv) {
    const auto r = run(argv);
    ASSERT_TRUE(r.ok()) << argv[0] << ": " << r.err.substr(0, 400);
}

// Three seconds of music-like sound: pink noise swelling and fading, with
// tones, stereo, 16 bits.
void make_source(const std::filesystem::path& out) {
    must({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", "anoisesrc=color=pink:a=0.2:seed=3:r=44100:d=3", "-f", "lavfi",
          "-i", "aevalsrc='0.2*sin(2*PI*440*t)|0.1*sin(2*PI*660*t)+0.03*sin(2*PI*9000*t)':s=44100:d=3", "-filter_complex",
          "[0]aformat=channel_layouts=stereo[n];[n][1]amix=inputs=2:normalize=0,volume='0.6+0.3*sin(2*PI*t/1.3)':eval=frame",
          "-sample_fmt", "s16", out.string()});
}

// Stretches at 1 and 1.7 s of a file decoded to 16-bit stereo (or 32-bit
// samples, for a 24-bit container).
std::vector<lookup::GridStretch> stretches_of(const std::filesystem::path& file, bool wide = false) {
    return gridtest::stretches_of(file, {44100, 75000}, wide);
}

TEST(Mp3Grid, LameAtEveryRateShowsItsGranules) {
    const testsupport::TempDir dir;
    make_source(dir / "source.wav");
    const auto genuine = stretches_of(dir / "source.wav");
    EXPECT_FALSE(lookup::find_mp3_grid(genuine, kRate, 16));

    struct Row { const char* name; std::vector<std::string> args; };
    const Row rows[] = {
        {"128k", {"-b:a", "128k"}},
        {"320k", {"-b:a", "320k"}},
        {"v0", {"-q:a", "0"}},
    };
    std::optional<int> phase;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto mp3 = dir / (std::string(row.name) + ".mp3");
        std::vector<std::string> argv{"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (dir / "source.wav").string(), "-c:a", "libmp3lame"};
        argv.insert(argv.end(), row.args.begin(), row.args.end());
        argv.push_back(mp3.string());
        must(argv);
        const auto decoded = stretches_of(mp3);
        const auto grid = lookup::find_mp3_grid(decoded, kRate, 16);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->codec, "MP3");
        EXPECT_EQ(grid->block, lookup::kMp3Granule);
        EXPECT_GE(grid->contrast, lookup::kFrameGridContrast);
        EXPECT_EQ(grid->stretches_agreeing, 2);
        EXPECT_GT(grid->zero_share, grid->usual_share + 0.05);
        if (phase) {
            EXPECT_EQ(grid->offset, *phase);
        }
        phase = grid->offset;

        // The share of zeros in the mid channel peaks at that phase and
        // nowhere else.
        const auto shares = lookup::mp3_zero_shares(lookup::grid_domains(decoded[0])[2], kRate, 16);
        const auto local = static_cast<std::size_t>((grid->offset + lookup::kMp3Granule - decoded[0].start % lookup::kMp3Granule) % lookup::kMp3Granule);
        for (std::size_t o = 0; o < shares.size(); ++o)
            if (o != local) {
                EXPECT_LT(shares[o], shares[local] - 0.03) << "phase " << o;
            }
    }

    // Decoded into a 24-bit container: the decoder's and the filter bank's
    // own residue, not the container's rounding, sets what is a zero.
    const auto wide = lookup::find_mp3_grid(stretches_of(dir / "320k.mp3", true), kRate, 24);
    ASSERT_TRUE(wide);
    EXPECT_EQ(wide->offset, phase);
    EXPECT_FALSE(lookup::find_mp3_grid(stretches_of(dir / "source.wav", true), kRate, 24));

    // The 320 kbit/s decode resampled to 48 kHz keeps no grid.
    must({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (dir / "320k.mp3").string(), "-ar", "48000", "-sample_fmt", "s16",
          (dir / "resampled.wav").string()});
    EXPECT_FALSE(lookup::find_mp3_grid(stretches_of(dir / "resampled.wav"), 48000, 16));
}

TEST(Mp3Grid, NoGridInSilenceNorWithoutStretches) {
    const std::vector<lookup::GridStretch> quiet{{0, std::vector<double>(lookup::kGridStretchFrames, 0.0), {}}};
    EXPECT_FALSE(lookup::find_mp3_grid(quiet, kRate, 16));
    EXPECT_FALSE(lookup::find_mp3_grid({}, kRate, 16));
}

TEST(Mp3Grid, CommittedWindowIsTheDecodersWindow) {
    const std::string source = PELLORA_SOURCE_DIR;
    const auto r = run({"python3", source + "/scripts/mp3_synthesis_window.py", "--check", source + "/lookup/provenance/mp3_window.inc"});
    EXPECT_TRUE(r.ok()) << r.out << r.err.substr(0, 400);
}

}  // namespace
