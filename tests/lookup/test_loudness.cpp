#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "lookup/loudness.h"
#include "lookup/settings.h"
#include "tests/support/test_support.h"

namespace {

using lookup::LoudnessInfo;

TEST(LoudnessRounding, OneDecimalHalvesToEven) {
    struct Case {
        const char* text;
        std::optional<double> expected;
    };
    for (const Case& c : {Case{"-14.26", -14.3}, Case{"-0.25", -0.2}, Case{"-0.35", -0.4}, Case{"0.15", 0.2},
                          Case{"0.25", 0.2}, Case{"0.250001", 0.3}, Case{"-21.072762", -21.1}, Case{"5", 5.0},
                          Case{"-.5", -0.5}, Case{"7.", 7.0}, Case{"-0.04", -0.0}, Case{"99.95", 100.0},
                          Case{"-", std::nullopt}, Case{".", std::nullopt}, Case{"-.", std::nullopt},
                          Case{"1.2.3", std::nullopt}, Case{"--1", std::nullopt}, Case{"", std::nullopt}}) {
        EXPECT_EQ(lookup::round_decimal_1(c.text), c.expected) << c.text;
    }
}

// What an FFmpeg of Debian 12 prints: a placeholder summary first, the real one last.
const char* const kTwoSummaries = R"([Parsed_ebur128_1 @ 0x1] Summary:

  Integrated loudness:
    I:         -70.0 LUFS
    Threshold:   0.0 LUFS

  True peak:
    Peak:       -inf dBFS
[Parsed_astats_2 @ 0x2] Channel: 1
[Parsed_astats_2 @ 0x2] Peak level dB: -3.000000
[Parsed_astats_2 @ 0x2] Overall
[Parsed_astats_2 @ 0x2] DC offset: 0.000000
[Parsed_astats_2 @ 0x2] Peak level dB: -1.049999
[Parsed_astats_2 @ 0x2] RMS peak dB: -8.0
[Parsed_astats_2 @ 0x2] RMS level dB: -14.250000
[Parsed_ebur128_1 @ 0x3] Summary:

  Integrated loudness:
    I:         -11.3 LUFS
    Threshold: -21.4 LUFS

  True peak:
    Peak:       -0.35 dBFS
)";

TEST(LoudnessParse, FiguresComeFromTheLastSummaryAndTheOverallBlock) {
    LoudnessInfo info = lookup::parse_loudness(kTwoSummaries);
    EXPECT_EQ(info.lufs, -11.3);
    EXPECT_EQ(info.true_peak, -0.4);
    EXPECT_EQ(info.peak_dbfs, -1.0);
    EXPECT_EQ(info.rms_db, -14.2);
}

TEST(LoudnessParse, LooserTruePeakAndFiguresThatAreNotNumbers) {
    // No "True peak:" heading: the looser pattern still finds the peak line.
    LoudnessInfo loose = lookup::parse_loudness("Summary:\n I: -9.0 LUFS\n Peak: -1.24 dBFS\n");
    EXPECT_EQ(loose.lufs, -9.0);
    EXPECT_EQ(loose.true_peak, -1.2);
    EXPECT_FALSE(loose.peak_dbfs || loose.rms_db);

    // A silent file: the statistics filter writes -inf, which ends the reading there.
    LoudnessInfo silent = lookup::parse_loudness(
        "Overall\nPeak level dB: -inf\nRMS level dB: -inf\nSummary:\n I: -70.0 LUFS\n True peak:\n  Peak: -inf dBFS\n");
    EXPECT_EQ(silent.lufs, -70.0);
    EXPECT_FALSE(silent.true_peak || silent.peak_dbfs || silent.rms_db);

    LoudnessInfo nothing = lookup::parse_loudness("Summary:\n I: - LUFS\nOverall\nPeak level dB: -1.0\n");
    EXPECT_FALSE(nothing.lufs || nothing.true_peak || nothing.peak_dbfs || nothing.rms_db);
    LoudnessInfo empty = lookup::parse_loudness("");
    EXPECT_FALSE(empty.lufs || empty.true_peak || empty.peak_dbfs || empty.rms_db);
}

TEST(LoudnessRun, SineFiguresAgreeWithTheirTheory) {
    testsupport::TempDir dir;
    // A 1 kHz sine of amplitude 0.5 on one channel: peaks at -6.0 dBFS, RMS
    // 3 dB lower, and (K-weighting being flat at 1 kHz) -9.0 LUFS.
    ASSERT_TRUE(testsupport::synth(dir / "mono-44100-sine-half.flac", {.seconds = 3.0, .channels = 1, .amplitude = 0.5}));
    LoudnessInfo info = lookup::analyze_loudness((dir / "mono-44100-sine-half.flac").string());
    ASSERT_TRUE(info.lufs && info.true_peak && info.peak_dbfs && info.rms_db);
    EXPECT_NEAR(*info.lufs, -9.0, 0.2);
    EXPECT_NEAR(*info.true_peak, -6.0, 0.2);
    EXPECT_NEAR(*info.peak_dbfs, -6.0, 0.2);
    EXPECT_NEAR(*info.rms_db, -9.0, 0.2);
    // Rounded to one decimal.
    EXPECT_DOUBLE_EQ(*info.lufs, std::round(*info.lufs * 10) / 10);
}

TEST(LoudnessRun, FailedRunsGiveFourEmptyFigures) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "not audio\n");
    // A tool that prints a full summary but fails: its figures are not a measurement.
    testsupport::write_file(dir / "failing-ffmpeg",
                            "#!/bin/sh\ncat >&2 <<'END'\n" + std::string(kTwoSummaries) + "END\nexit 1\n");
    ::chmod((dir / "failing-ffmpeg").c_str(), 0755);
    ASSERT_TRUE(testsupport::synth(dir / "ok.flac", {.seconds = 0.2}));

    for (const auto& [file, tool] : std::vector<std::pair<std::string, std::string>>{
             {"notes.flac", lookup::tools().ffmpeg},
             {"missing.flac", lookup::tools().ffmpeg},
             {"ok.flac", (dir / "failing-ffmpeg").string()},
             {"ok.flac", (dir / "no-such-ffmpeg").string()}}) {
        LoudnessInfo info = lookup::analyze_loudness((dir / file).string(), tool);
        EXPECT_FALSE(info.lufs || info.true_peak || info.peak_dbfs || info.rms_db) << file << " " << tool;
    }
}

}  // namespace

namespace {

// The first number after `label` in `text`, if any.
std::optional<double> number_after(const std::string& text, const std::string& label) {
    size_t at = text.find(label);
    if (at == std::string::npos) return std::nullopt;
    try {
        return std::stod(text.substr(at + label.size()));
    } catch (...) {
        return std::nullopt;
    }
}

TEST(LoudnessRun, FiguresAgreeWithOtherMetersOnMusicLikeAudio) {
    if (!process::find_in_path("loudgain")) GTEST_SKIP() << "loudgain is not installed";
    testsupport::TempDir dir;
    const auto file = dir / "stereo-44100-16bit-music.flac";
    auto made = testsupport::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "aevalsrc='0.6*sin(2*PI*220*t)*(0.2+0.8*abs(sin(PI*t/7)))|0.5*sin(2*PI*330*t)*(0.3+0.7*abs(cos(PI*t/5)))':"
         "s=44100",
         "-f", "lavfi", "-i", "anoisesrc=a=0.05:seed=3:r=44100", "-filter_complex",
         "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0", "-t", "20", "-sample_fmt", "s16",
         file.string()});
    ASSERT_TRUE(made.ok()) << made.err;
    LoudnessInfo ours = lookup::analyze_loudness(file.string());
    ASSERT_TRUE(ours.lufs && ours.true_peak && ours.peak_dbfs && ours.rms_db);

    // loudgain -O prints one tab-separated line per file: name, "-8.38 LUFS", range, peak, "-3.68 dBTP", ...
    auto lg = testsupport::run({"loudgain", "-O", file.string()});
    ASSERT_TRUE(lg.ok());
    auto line = lg.out.substr(lg.out.find('\n') + 1);
    std::vector<std::string> cells;
    for (size_t start = 0, tab; start <= line.size(); start = tab + 1) {
        tab = line.find('\t', start);
        if (tab == std::string::npos) tab = line.size();
        cells.push_back(line.substr(start, tab - start));
    }
    ASSERT_GE(cells.size(), 5u) << lg.out;
    EXPECT_NEAR(*ours.lufs, std::stod(cells[1]), 0.2);
    EXPECT_NEAR(*ours.true_peak, std::stod(cells[4]), 0.2);

    // sox stats: the first column is the whole file over all channels.
    auto sx = testsupport::run({"sox", file.string(), "-n", "stats"});
    ASSERT_TRUE(sx.ok());
    auto peak = number_after(sx.err, "Pk lev dB"), rms = number_after(sx.err, "RMS lev dB");
    ASSERT_TRUE(peak && rms) << sx.err;
    EXPECT_NEAR(*ours.peak_dbfs, *peak, 0.2);
    EXPECT_NEAR(*ours.rms_db, *rms, 0.2);
}

}  // namespace
