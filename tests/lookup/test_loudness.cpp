#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>

#include "lookup/measuring/loudness.h"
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

// The figures read from the texts the branches leave: the loudness filter's
// last values, and the levels as the statistics filter prints them.
lookup::LoudnessInfo figures(int rate, std::string lufs, std::string sample_peak, std::string rms,
                             std::string true_peak) {
    return lookup::loudness_of({.lufs = lufs, .lra = std::nullopt, .true_peak = true_peak,
                                .sample_peak = sample_peak, .rms = rms},
                               rate);
}

TEST(LoudnessMeter, LastFramesFiguresRoundedInTheirOrder) {
    LoudnessInfo info = figures(44100, "-11.264", "-1.049999", "-14.250000", "-0.350001");
    EXPECT_EQ(info.lufs, -11.3);
    EXPECT_EQ(info.true_peak, -0.4);
    EXPECT_EQ(info.peak_dbfs, -1.0);
    EXPECT_EQ(info.rms_db, -14.2);

    // Silence: the statistics are -inf, which ends the reading after the loudness.
    LoudnessInfo silent = figures(44100, "-70.000", "-inf", "-inf", "-inf");
    EXPECT_EQ(silent.lufs, -70.0);
    EXPECT_FALSE(silent.true_peak || silent.peak_dbfs || silent.rms_db);

    LoudnessInfo nothing = figures(44100, "nan", "-1.0", "-2.0", "-1.0");
    EXPECT_FALSE(nothing.lufs || nothing.true_peak || nothing.peak_dbfs || nothing.rms_db);
    LoudnessInfo none = lookup::LoudnessMeter(44100).result();
    EXPECT_FALSE(none.lufs || none.true_peak || none.peak_dbfs || none.rms_db);
}

TEST(LoudnessMeter, TruePeakNeverBelowTheSamplePeakFrom192kHz) {
    struct Case {
        int rate;
        const char* true_peak;
        double expected;
    };
    for (const Case& c : {Case{352800, "-5.8", -5.3}, Case{192000, "-5.8", -5.3}, Case{192000, "-4.1", -4.1},
                          Case{96000, "-5.8", -5.8}, Case{44100, "-5.8", -5.8}}) {
        EXPECT_EQ(figures(c.rate, "-20.0", "-5.3", "-9.0", c.true_peak).true_peak, c.expected) << c.rate;
    }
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

TEST(LoudnessRun, FilesThatCannotBeDecodedThrow) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "not audio\n");
    for (const char* file : {"notes.flac", "missing.flac"})
        EXPECT_THROW(lookup::analyze_loudness((dir / file).string()), redudedid::decoding::DecodeError) << file;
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
    if (!common::process::find_in_path("loudgain")) GTEST_SKIP() << "loudgain is not installed";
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

namespace {

// The figures of the ffmpeg graph the lookup ran before it decoded in
// process: the last EBU R128 summary and the statistics' "Overall" block.
LoudnessInfo ffmpeg_graph(const std::filesystem::path& file) {
    auto run = testsupport::run({"ffmpeg", "-nostdin", "-i", file.string(), "-filter_complex",
                                 "asplit[a][b];[a]ebur128=peak=true:framelog=verbose[out1];"
                                 "[b]astats=metadata=1:reset=0[out2]",
                                 "-map", "[out1]", "-f", "null", "-", "-map", "[out2]", "-f", "null", "-"});
    LoudnessInfo info;
    const std::string& text = run.err;
    const std::string summary = text.substr(std::min(text.rfind("Summary:"), text.size()));
    const size_t overall = std::min(text.find("Overall"), text.size());
    info.lufs = number_after(summary, "I:");
    info.true_peak = number_after(summary.substr(std::min(summary.find("True peak:"), summary.size())), "Peak:");
    info.peak_dbfs = number_after(text.substr(overall), "Peak level dB:");
    info.rms_db = number_after(text.substr(overall), "RMS level dB:");
    // To one decimal, as the lookup gives them.
    for (auto* figure : {&info.lufs, &info.true_peak, &info.peak_dbfs, &info.rms_db})
        if (*figure) **figure = std::round(**figure * 10) / 10;
    return info;
}

bool music(const std::filesystem::path& out, int rate, const std::vector<std::string>& codec) {
    std::vector<std::string> argv = {
        "ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
        "aevalsrc='0.6*sin(2*PI*(220+40*sin(t/3))*t)*(0.2+0.8*abs(sin(PI*t/7)))|"
        "0.5*sin(2*PI*3330*t)*(0.3+0.7*abs(cos(PI*t/5)))':s=" + std::to_string(rate),
        "-f", "lavfi", "-i", "anoisesrc=a=0.08:seed=5:r=" + std::to_string(rate), "-filter_complex",
        "[1]aformat=channel_layouts=stereo[n];[0][n]amix=inputs=2:normalize=0", "-t", "8"};
    argv.insert(argv.end(), codec.begin(), codec.end());
    argv.push_back(out.string());
    return testsupport::run(argv).ok();
}

// The levels are the statistics filter's to the digit; the integrated
// loudness (libebur128 at the stream's rate, the filter at 48 kHz) within
// a tenth; the true peak at most what the filter's resampler reads (it
// reads up to 0.6 dB high) and at least the sample peak.
TEST(LoudnessRun, FiguresAgreeWithTheFfmpegGraphs) {
    testsupport::TempDir dir;
    ASSERT_TRUE(music(dir / "flac16.flac", 44100, {"-sample_fmt", "s16"}));
    ASSERT_TRUE(music(dir / "flac24.flac", 96000, {"-sample_fmt", "s32"}));
    ASSERT_TRUE(music(dir / "pcm24.wav", 48000, {"-c:a", "pcm_s24le"}));
    ASSERT_TRUE(music(dir / "lossy.mp3", 44100, {}));
    for (const char* name : {"flac16.flac", "flac24.flac", "pcm24.wav", "lossy.mp3"}) {
        const LoudnessInfo ours = lookup::analyze_loudness((dir / name).string());
        const LoudnessInfo theirs = ffmpeg_graph(dir / name);
        ASSERT_TRUE(theirs.lufs && theirs.true_peak && theirs.peak_dbfs && theirs.rms_db) << name;
        ASSERT_TRUE(ours.lufs && ours.true_peak && ours.peak_dbfs && ours.rms_db) << name;
        EXPECT_NEAR(*ours.lufs, *theirs.lufs, 0.1) << name;
        EXPECT_LE(*ours.true_peak, *theirs.true_peak + 0.05) << name;
        EXPECT_GE(*ours.true_peak, *ours.peak_dbfs) << name;
        EXPECT_NEAR(*ours.peak_dbfs, *theirs.peak_dbfs, 0.051) << name;
        EXPECT_NEAR(*ours.rms_db, *theirs.rms_db, 0.051) << name;
    }
}

TEST(LoudnessRun, AtHighRatesTheTruePeakIsAtLeastTheSamplePeak) {
    testsupport::TempDir dir;
    ASSERT_TRUE(music(dir / "hires 192k.flac", 192000, {"-sample_fmt", "s32"}));
    // A DSD64 tone at 120 kHz: decoded at 352.8 kHz it keeps its peaks, which
    // the resampling to 192 kHz of the true-peak path takes away.
    ASSERT_TRUE(testsupport::write_dsf(dir / "ultrasonic.dsf", 3.0, 2, 2822400, {}, 120000.0));
    for (const char* name : {"hires 192k.flac", "ultrasonic.dsf"}) {
        const LoudnessInfo ours = lookup::analyze_loudness((dir / name).string());
        const LoudnessInfo theirs = ffmpeg_graph(dir / name);
        ASSERT_TRUE(theirs.lufs && theirs.true_peak && theirs.peak_dbfs && theirs.rms_db) << name;
        ASSERT_TRUE(ours.lufs && ours.true_peak && ours.peak_dbfs && ours.rms_db) << name;
        EXPECT_GE(*ours.true_peak, *ours.peak_dbfs) << name;
        // The case being mended: the graph's true peak below the sample peak.
        if (std::string(name) == "ultrasonic.dsf") {
            EXPECT_LT(*theirs.true_peak, *theirs.peak_dbfs - 3);
        }
        EXPECT_NEAR(*ours.true_peak, std::max(*theirs.true_peak, *theirs.peak_dbfs), 0.051)
            << name;
        // The filter weighs the tone after resampling to 48 kHz, which takes
        // it away; only the hi-res music's loudness compares.
        if (std::string(name) != "ultrasonic.dsf") {
            EXPECT_NEAR(*ours.lufs, *theirs.lufs, 0.1) << name;
        }
        EXPECT_NEAR(*ours.peak_dbfs, *theirs.peak_dbfs, 0.051) << name;
        EXPECT_NEAR(*ours.rms_db, *theirs.rms_db, 0.051) << name;
    }
}

}  // namespace

namespace {

// The loudness range agrees with the FFmpeg filter's own summary ("LRA:
// 5.3 LU"), which measures at 48 kHz.
TEST(LoudnessRun, LoudnessRangeAgreesWithTheFfmpegSummary) {
    testsupport::TempDir dir;
    const auto file = dir / "swelling.flac";
    auto made = testsupport::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i",
         "aevalsrc='0.6*sin(2*PI*440*t)*(0.05+0.95*abs(sin(PI*t/11)))|0.5*sin(2*PI*660*t)*(0.1+0.9*abs(cos(PI*t/13)))':"
         "s=44100",
         "-t", "40", "-sample_fmt", "s16", file.string()});
    ASSERT_TRUE(made.ok()) << made.err;
    const LoudnessInfo ours = lookup::analyze_loudness(file.string());
    const auto theirs = testsupport::run({"ffmpeg", "-nostdin", "-i", file.string(), "-af", "ebur128", "-f", "null", "-"});
    const std::string summary = theirs.err.substr(std::min(theirs.err.rfind("Summary:"), theirs.err.size()));
    const auto lra = number_after(summary.substr(std::min(summary.find("Loudness range:"), summary.size())), "LRA:");
    ASSERT_TRUE(lra) << theirs.err;
    ASSERT_TRUE(ours.lra);
    EXPECT_GT(*lra, 1.0);  // a range worth the name
    EXPECT_NEAR(*ours.lra, *lra, 0.2);
}

}  // namespace
