// The meter's analysis options end to end: the order of the actions, their
// messages, the PNG files of --plot_png, the compressor's WAV file, and the
// failures.
#include <gtest/gtest.h>

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::Tone;

namespace {

class PlotCli : public ::testing::Test {
protected:
    // Runs the meter as a separate process with its path put before the arguments, so exit codes,
    // signals and output are those a user would get.
    common::process::Result meter(std::vector<std::string> args) {
        args.insert(args.begin(), testsupport::bin("redudedid").string());
        return testsupport::run(args);
    }
    // Existence alone is not enough: QImage stays null when the file cannot be decoded, so a
    // truncated or empty picture fails as well.
    bool png_ok(const fs::path& p) { return fs::exists(p) && !QImage(QString::fromStdString(p.string())).isNull(); }

    testsupport::TempDir dir;
    // This must stay below dir, since members are initialised in the order of declaration and its
    // value is read from dir.
    testsupport::ScopedEnv tmp{"TMPDIR", dir.path().string()};
};

// Reads one little-endian sample after the 44-byte header; index 3 starts at byte 50. The casts to
// unsigned char stop a low byte of 0x80 or more from being sign-extended over the high byte. The
// index is not checked, so the caller must stay within the data.
std::int16_t sample16(const std::string& wav, std::size_t index) {
    const std::size_t at = 44 + 2 * index;
    return static_cast<std::int16_t>(static_cast<unsigned char>(wav[at]) | (static_cast<unsigned char>(wav[at + 1]) << 8));
}

}  // namespace

TEST_F(PlotCli, SeveralPlotsRunInTheirOrderAndSaveOnePngEach) {
    const auto track = dir / "stereo-44100-sine.flac";
    ASSERT_TRUE(testsupport::synth(track, Tone{.seconds = 7.0}, {"-metadata", "title=Tone Title"}));
    // The histogram is asked for first, yet the track plot must run first: the order is the
    // program's own, not that of the arguments.
    const auto r = meter({"--hist", "--plot_track", "--plot_png", (dir / "fig.png").string(), track.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const auto track_at = r.err.find("Start Plot Track:\nTrack Title: Tone Title \n");
    const auto hist_at = r.err.find("Start histogram:\nTrack Title: Tone Title \n");
    ASSERT_NE(track_at, std::string::npos) << r.err;
    ASSERT_NE(hist_at, std::string::npos) << r.err;
    EXPECT_LT(track_at, hist_at);
    // With several plots the action's name goes between stem and extension, so fig.png becomes
    // fig-hist.png and fig.png itself is not written. A single plot, as in the next test, uses the
    // given name unchanged.
    EXPECT_TRUE(png_ok(dir / "fig-plot_track.png"));
    EXPECT_TRUE(png_ok(dir / "fig-hist.png"));
    EXPECT_FALSE(fs::exists(dir / "fig.png"));
}

TEST_F(PlotCli, EachPlotOptionDrawsItsFigure) {
    const auto track = dir / "mono-44100-noise.wav";
    ASSERT_TRUE(testsupport::synth(track, Tone{.seconds = 3.0, .channels = 1, .wave = "noise"}));
    for (const char* option : {"--spectrogram", "--plot_track_dst", "--lev_hist", "--dyn_vivacity"}) {
        // Adding 2 skips the leading dashes, so "--lev_hist" saves to lev_hist.png.
        const auto png = dir / (std::string(option + 2) + ".png");
        const auto r = meter({option, "--plot_png", png.string(), track.string()});
        EXPECT_EQ(r.exit_code, 0) << option << r.err;
        EXPECT_NE(r.err.find("Track Title: None \n"), std::string::npos) << r.err;
        EXPECT_TRUE(png_ok(png)) << option;
    }
}

TEST_F(PlotCli, UndecodableFilesFailAndShortTracksDrawNoHistogram) {
    const auto bad = dir / "broken.flac";
    testsupport::write_file(bad, "not audio at all");
    auto r = meter({"--hist", "--plot_png", (dir / "bad.png").string(), bad.string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_NE(r.err.find("- fail - " + bad.string()), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir / "bad.png"));

    const auto short_track = dir / "short.wav";
    // A track that decodes but is too short for the histogram is no failure: the run ends with 0,
    // prints a message and leaves no picture, in contrast to the broken file above.
    ASSERT_TRUE(testsupport::synth(short_track, Tone{.seconds = 0.3}));
    r = meter({"--hist", "--plot_png", (dir / "short.png").string(), short_track.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir / "short.png"));
    EXPECT_NE(r.err.find("too short"), std::string::npos) << r.err;
}

TEST_F(PlotCli, TracksWithMoreThanTwoChannelsSaySoAndDrawTwoPanels) {
    const auto track = dir / "six-channels.flac";
    ASSERT_TRUE(testsupport::synth(track, Tone{.seconds = 2.0, .channels = 6}));
    const auto r = meter({"--dyn_vivacity", "--plot_png", (dir / "six.png").string(), track.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("6 channels: only the first two are drawn"), std::string::npos) << r.err;
    EXPECT_TRUE(png_ok(dir / "six.png"));
}

TEST_F(PlotCli, CompressorWritesAFullScaleWavWithoutATitleLine) {
    const auto track = dir / "tone.flac";
    // The input peaks at 0.4 of full scale, so the peak of 32767 expected below can only come from
    // scaling the result up.
    ASSERT_TRUE(testsupport::synth(track, Tone{.seconds = 1.0, .amplitude = 0.4}));
    const auto r = meter({"--compress", "vh", track.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "-9.000000 0.200000 \n");
    // The suffix is added to the whole file name, so the old extension stays in the middle and the
    // result lands beside the source.
    const auto out = dir / "tone.flac-compressed-.wav";
    EXPECT_NE(r.err.find("Start compressor:\nThe resulting compressed audiotrack has been written in: " + out.string()),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Track Title"), std::string::npos);
    const std::string wav = testsupport::read_file(out);
    ASSERT_GT(wav.size(), 44u);
    int peak = 0;
    // Each sample is widened to int before abs, so -32768 counts as 32768 and would fail the check
    // instead of overflowing 16 bits.
    for (std::size_t i = 0; i < (wav.size() - 44) / 2; ++i) peak = std::max(peak, std::abs(int(sample16(wav, i))));
    EXPECT_EQ(peak, 32767);
}

TEST_F(PlotCli, CompressingSilenceWritesSilence) {
    const auto track = dir / "silence.wav";
    // Silence has a peak of 0, by which no scaling to full scale can divide, so this case needs
    // its own test.
    ASSERT_TRUE(testsupport::synth(track, Tone{.seconds = 0.5, .wave = "silence"}));
    const auto r = meter({"--compress", "medium", track.string()});
    EXPECT_EQ(r.exit_code, 0) << r.err;
    const std::string wav = testsupport::read_file(dir / "silence.wav-compressed-.wav");
    // Half a second at 44100 Hz is 22050 frames, each of two 16-bit channels or 4 bytes, after the
    // 44-byte header.
    ASSERT_EQ(wav.size(), 44u + 22050u * 4);
    EXPECT_EQ(wav.find_first_not_of('\0', 44), std::string::npos);
}

TEST_F(PlotCli, AnUnwritableOutputFailsTheRunInsteadOfEndingIt) {
    const auto track = dir / "tone.wav";  // read directly, without the temporary folder
    ASSERT_TRUE(testsupport::synth(track, Tone{.seconds = 0.5}));
    // From here to the end of the test this replaces the fixture's TMPDIR with a folder that does
    // not exist.
    testsupport::ScopedEnv missing{"TMPDIR", (dir / "no-such-folder").string()};
    const auto r = meter({"--compress", "s", track.string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // An uncaught exception would end the process by a signal, so 0 here shows that it reported
    // the error and exited by itself.
    EXPECT_EQ(r.term_signal, 0);
    EXPECT_NE(r.err.find("Error: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("- fail - " + track.string()), std::string::npos) << r.err;

    // The plot path has to fail in the same way when the picture's folder is missing: exit code 1
    // and the track named in the failure line.
    const auto png = dir / "no-such-folder" / "hist.png";
    const auto p = meter({"--lev_hist", "--plot_png", png.string(), track.string()});
    EXPECT_EQ(p.exit_code, 1) << p.err;
    EXPECT_NE(p.err.find("- fail - " + track.string()), std::string::npos) << p.err;
}
