// Runs threads: the meter's entry beside other measurements.
//
// The command-line entry, run in-process with descriptors 1 and 2 captured
// (as the window does) and, for the quiet mode, as a program.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <optional>

#include "redudedid/measuring/audio_track.h"
#include "redudedid/measuring/compute_ovra.h"
#include "redudedid/number_format.h"
#include "redudedid/ovra_main.h"
#include "redudedid/parse_args.h"
#include "pellora_version.h"
#include "tests/redudedid/meter_capture.h"
#include "tests/support/test_support.h"

using namespace redudedid;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Taking the vector by value lets the program name be put in front, where argv[0] would stand,
// without changing the caller's list. The lambda's return value becomes the captured status,
// beside the text of both streams.
metertest::Captured meter(std::vector<std::string> args) {
    args.insert(args.begin(), "redudedid");
    return metertest::capture([&] { return ovra_main(args); });
}

// The two output streams are kept apart: progress is compared with standard error and out with
// standard output, so text sent to the wrong stream fails a test.
struct Expected {
    std::string progress;
    std::string out;
};

// What -f must print for a file, from the track measured here.
Expected expected_for(const fs::path& file) {
    AudioTrack t;
    // This check does not stop the function, because gtest's ASSERT macros can only be used in
    // functions that return void. A failed open is reported and the computation still runs.
    EXPECT_TRUE(t.open(file.string()));
    const OvraResult r = compute_ovra(t.Y, t.Fs);
    const std::string name = file.filename().string();
    // Both texts carry the bare file name, while the full path is checked separately by the
    // callers. DR is an integer; peak and RMS have two decimals.
    return {name + ": \t DR " + std::to_string(r.ovra) + "\n",
            "\n" + name + " :\nDR      = " + std::to_string(r.ovra) + "\nPeak dB = " + format_fixed(r.dB_peak, 2) +
                "\nRms dB  = " + format_fixed(r.dB_rms, 2) + "\n"};
}

// Synthesizing audio is slow compared with the checks, so one three-second song.flac is made for
// the suite and shared through a static pointer. Tests may add files to that folder but must leave
// song.flac as it is, since others measure it.
class Cli : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testsupport::Tone tone;
        tone.seconds = 3;
        tone.amplitude = 0.7;
        ASSERT_TRUE(testsupport::synth(*dir_ / "song.flac", tone));
    }
    static void TearDownTestSuite() {
        // Deleting the TempDir here ties its life to the suite rather than to static destruction.
        // Clearing the pointer lets a later set-up start from a known state.
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};
TempDir* Cli::dir_ = nullptr;

}  // namespace

TEST_F(Cli, SingleFileLines) {
    const fs::path song = *dir_ / "song.flac";
    // The expectation is computed through AudioTrack and compute_ovra instead of being stored as
    // fixed numbers, so this compares the entry's printing with the library's result, not the
    // result with a reference.
    const Expected e = expected_for(song);
    for (int run = 0; run < 2; ++run) {  // the entry can run again in the same process
        const auto c = meter({"-f", song.string()});
        EXPECT_EQ(c.status, 0);
        // The whole error stream is compared: the path as given, an empty line, then the progress
        // line. One extra warning would fail it.
        EXPECT_EQ(c.err, song.string() + "\n\n" + e.progress);
        EXPECT_EQ(c.out, e.out);
    }
}

TEST_F(Cli, AwkwardNames) {
    // The names try quotes and spaces, multi-byte UTF-8 with text that looks like a result, and a
    // leading dash. The paths passed in this loop are absolute, so the dash matters here for the
    // printed name; the relative path below tests it again.
    for (const char* name : {"with space 'and' \"quotes\".flac", "Ünïcødé ✓ DR 10.flac", "-dash.flac"}) {
        const fs::path p = *dir_ / name;
        // The copies stay in the shared folder after the loop, and -dash.flac is measured once
        // more below through "..".
        fs::copy_file(*dir_ / "song.flac", p, fs::copy_options::overwrite_existing);
        const Expected e = expected_for(p);
        const auto c = meter({"-f", "--", p.string()});
        EXPECT_EQ(c.status, 0) << name << c.err;
        EXPECT_EQ(c.err, p.string() + "\n\n" + e.progress);
        EXPECT_EQ(c.out, e.out);
    }
    // A relative path is made absolute against the current folder, without
    // resolving "..".
    const fs::path old = fs::current_path();
    fs::create_directories(*dir_ / "sub");
    fs::current_path(*dir_ / "sub");
    const auto c = meter({"-f", "--", "../-dash.flac"});
    // The current folder belongs to the whole process, so it is put back before the checks and
    // before other tests run.
    fs::current_path(old);
    EXPECT_EQ(c.status, 0) << c.err;
    // Only the first line of the error stream is compared. It must still read sub/../-dash.flac,
    // which shows that the path was joined but not normalized.
    EXPECT_EQ(c.err.substr(0, c.err.find('\n')), (*dir_ / "sub" / ".." / "-dash.flac").string());
}

TEST_F(Cli, BadInputs) {
    TempDir d;
    testsupport::write_file(d / "text.flac", "plain text, not audio\n");
    testsupport::write_file(d / "zero.flac", "");
    // A WAV file whose header the meter cannot read fails with the direct read's messages.
    testsupport::write_file(d / "bad.wav", std::string("RIFF\x24\0\0\0WAVEfmt ", 16) + std::string(4, '\0'));
    for (const char* name : {"text.flac", "zero.flac", "bad.wav"}) {
        const std::string p = (d / name).string();
        const auto c = meter({"-f", p});
        EXPECT_EQ(c.status, 1) << name;
        EXPECT_EQ(c.out, "") << name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test: the path and the empty line come before the failure text.
        EXPECT_EQ(c.err.rfind(p + "\n\n", 0), 0u) << c.err;
        // The fail line names the file and, in brackets, why it could not be measured.
        EXPECT_NE(c.err.find("- fail - " + p + " ("), std::string::npos) << c.err;
        // Starting the pattern at the closing bracket ties the two lines together: the general
        // error must directly follow the fail line.
        EXPECT_NE(c.err.find(")\nError: invalid audio file\n"), std::string::npos) << c.err;
    }
    // The 16 header bytes of bad.wav are given with an explicit length because the literal
    // contains zero bytes. The four zeros after them are the fmt chunk's size, so the chunk is
    // declared empty and the file ends there.
    const auto bad = meter({"-f", (d / "bad.wav").string()});
    EXPECT_NE(bad.err.find("- fail - " + (d / "bad.wav").string() + " (bad fmt chunk)\n"), std::string::npos) << bad.err;
    EXPECT_NE(bad.err.find("Unexpected error: "), std::string::npos);
    EXPECT_NE(bad.err.find("\n - ERROR ! \n"), std::string::npos);

    // A 24-bit WAV file, the common hi-res kind, is measured.
    testsupport::Tone tone;
    ASSERT_TRUE(testsupport::synth(d / "w24.wav", tone, {"-c:a", "pcm_s24le"}));
    const auto w24 = meter({"-f", (d / "w24.wav").string()});
    EXPECT_EQ(w24.status, 0) << w24.err;
    EXPECT_NE(w24.out.find("DR      = "), std::string::npos);

}

// A missing input path or report folder ends the run after its one message,
// with status 1 so that callers see that nothing was measured.
TEST(CliOptions, MissingPathsStopWithTheirMessageAndStatusOne) {
    TempDir d;
    const std::string missing_file = (d / "missing.flac").string();
    const std::string missing_dir = (d / "no_such_album").string();
    const struct {
        std::vector<std::string> args;
        std::string err;
    } cases[] = {
        {{"-f", missing_file}, "Error: The input file \"" + missing_file + "\" does not exist!\n"},
        {{missing_dir}, "Error: The input directory \"" + missing_dir + "\" does not exist!\n"},
        {{"-r", "-t", "a", missing_dir}, "Error: The input directory \"" + missing_dir + "\" does not exist!\n"},
        {{"-o", "no/such/dir", d.path().string()},
         "Error (-o): The target directory \"no/such/dir\"  does not exist!\n"},
        {{"-f", "-o", "no/such/dir", d.path().string()},
         "Error (-o): The target directory \"no/such/dir\"  does not exist!\n"},
    };
    for (const auto& c : cases) {
        const auto r = meter(c.args);
        EXPECT_EQ(r.status, 1) << c.args.back();
        // Comparing the full stream proves that the run stopped at once: not even the path line
        // that starts a measurement is printed. In the -o cases the input folder exists, so the
        // report folder alone causes the error.
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
}

TEST(CliOptions, VersionHelpAndUsageErrors) {
    const auto v = meter({"-v"});
    EXPECT_EQ(v.status, 0);
    // The version goes to standard error and the help text to standard output; callers that read
    // one stream depend on this.
    EXPECT_EQ(v.err, std::string(PELLORA_VERSION) + "\n");
    EXPECT_EQ(v.out, "");

    const auto h = meter({"--help"});
    EXPECT_EQ(h.status, 0);
    for (const char* text : {"Compute the OVRA value of the audio files according to the algorithm described by",
                             "Disable the multi-Core mode", "query the database. Options: [-q] [-q top #nr] [-q worst #nr] ",
                             "Plot the histogram of the saples levels of a single file and exit",
                             "--dyn_vivacity", "-t,--tables"})
        EXPECT_NE(h.out.find(text), std::string::npos) << text;

    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"--no_such_option"}, {"-t", "hb"}, {"-t", "x"}, {"-t", ""},
          {"--compress", "loud"}, {"a", "b"}}) {
        const auto c = meter(bad);
        // Status 2 marks a command line that was not understood, as opposed to status 1 for a
        // missing path or a file that cannot be measured. The cases include bad option values and
        // a second path.
        EXPECT_EQ(c.status, 2) << bad[0];
        EXPECT_EQ(c.out, "");
        EXPECT_FALSE(c.err.empty());
    }
}

// An empty path argument names the current folder, as no argument does.
TEST(CliOptions, EmptyPathIsTheCurrentFolder) {
    TempDir d;
    const fs::path old = fs::current_path();
    fs::current_path(d.path());
    const auto f = meter({"-f", ""});
    const auto scan = meter({"-n", ""});
    fs::current_path(old);
    const std::string here = fs::absolute(d.path()).string();
    // The same folder gives two outcomes: with -f it is refused because it is not a regular file,
    // while a scan of it, though empty, succeeds with status 0.
    EXPECT_EQ(f.status, 1);
    EXPECT_EQ(f.err, here + "\n\n- fail - " + here + " (not a regular file)\nError: invalid audio file\n");
    EXPECT_EQ(scan.status, 0);
    EXPECT_EQ(scan.err.rfind(here + "\n\n", 0), 0u) << scan.err;
    EXPECT_NE(scan.err.find("> Scan Dir: " + here + " \n"), std::string::npos) << scan.err;
}

TEST(CliOptions, RepeatedValueOptionKeepsTheLastValue) {
    const struct {
        std::vector<std::string> args;
        std::string out_dir, tables;
        std::optional<std::string> compress;
    } cases[] = {
        {{"-t", "h", "-t", "tbw"}, "", "tbw", std::nullopt},
        {{"--tables", "a", "-tt"}, "", "t", std::nullopt},
        {{"-o", "first", "--outdir", "second"}, "second", "t", std::nullopt},
        {{"--compress", "v", "--compress", "hard"}, "", "t", "hard"},
    };
    // In the table, "-tt" is the short option with its value attached, so it means tables "t".
    // Cases without -t expect "t" as well, because that is the default.
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        args.insert(args.begin(), "redudedid");
        const ParseOutcome p = parse_args(args);
        ASSERT_TRUE(p.options) << c.args[0] << " status " << p.status;
        EXPECT_EQ(p.options->out_dir.value_or(""), c.out_dir);
        EXPECT_EQ(p.options->out_tables, c.tables);
        EXPECT_EQ(p.options->compress, c.compress);
    }
    // Every value is still checked, the earlier ones too.
    EXPECT_EQ(parse_args({"redudedid", "-t", "hb", "-t", "t"}).status, 2);
}

TEST(CliOptions, TablesValues) {
    // The accepted samples are unbroken runs of the letters "htbwa" in that order. "hb" fails
    // because it skips t, "th" because it is reversed, and the empty string is refused too.
    for (const char* ok : {"h", "t", "ht", "tbw", "htbwa", "a", "bwa"}) EXPECT_TRUE(valid_tables_value(ok)) << ok;
    for (const char* bad : {"hb", "x", "", "th", "htbwax"}) EXPECT_FALSE(valid_tables_value(bad)) << bad;
}

TEST(CliOptions, EveryOptionReachesItsField) {
    const ParseOutcome p = parse_args({"redudedid", "-1", "-r", "--skip", "-a", "-b", "-n", "-p", "-o", "out", "-t",
                                       "tbw", "-d", "--hist", "--lev_hist", "--spectrogram", "--plot_track",
                                       "--plot_track_dst", "--compress", "vh", "--dyn_vivacity", "--files_list",
                                       "--quiet", "--tag", "--enable_database", "--disable_database",
                                       "--dump_database", "some/path", "-q", "top", "10"});
    // The options are dereferenced next, so the test has to stop here if parsing gave none.
    ASSERT_TRUE(p.options);
    const OvraOptions& o = *p.options;
    // Enable and disable are both set, so the parser accepts the contradictory pair and leaves the
    // choice to its caller. The flags are joined in one expression, so a failure does not say
    // which one was lost.
    EXPECT_TRUE(o.disable_multithread && o.recursive && o.skip && o.append && o.basic_table && o.turn_off_out &&
                o.print_std_out && o.dr_database && o.histogram && o.lev_histogram && o.spectrogram &&
                o.plot_track && o.plot_track_dst && o.dynamic_vivacity && o.files_list && o.quiet && o.tag &&
                o.enable_database && o.disable_database && o.dump_database);
    // These two options were left out of the command line, so they must stay false while their
    // neighbours are set.
    EXPECT_FALSE(o.scan_file || o.version);
    EXPECT_EQ(o.out_dir, "out");
    EXPECT_EQ(o.out_tables, "tbw");
    EXPECT_EQ(o.compress, "vh");
    // The path follows --dump_database directly, which shows that this option takes no value. The
    // words after -q go to the query instead of counting as a second path.
    EXPECT_EQ(o.path_name, "some/path");
    EXPECT_EQ(o.query, (std::vector<std::string>{"top", "10"}));

    const ParseOutcome d = parse_args({"redudedid"});
    ASSERT_TRUE(d.options);
    EXPECT_EQ(d.options->out_tables, "t");
    EXPECT_FALSE(d.options->out_dir || d.options->query || d.options->compress || d.options->path_name);
    const ParseOutcome q = parse_args({"redudedid", "-q"});
    ASSERT_TRUE(q.options && q.options->query);
    // A bare -q gives a query that is present but empty, which differs from the absent query
    // checked above. Code that reads it must test for presence before looking at the words.
    EXPECT_TRUE(q.options->query->empty());
}

TEST_F(Cli, QuietModeAsAProgram) {
    const fs::path exe = testsupport::bin("redudedid");
    if (!fs::exists(exe)) GTEST_SKIP() << "the redudedid program is not built";
    const fs::path song = *dir_ / "song.flac";
    const common::process::Result r = testsupport::run({exe.string(), "--quiet", "-f", song.string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "");
    // Quiet mode drops the error stream's progress text but must leave the result on standard
    // output unchanged.
    EXPECT_EQ(r.out, expected_for(song).out);
}

TEST_F(Cli, SilenceAndASilentChannel) {
    TempDir d;
    testsupport::Tone silence;
    silence.wave = "silence";
    ASSERT_TRUE(testsupport::synth(d / "quiet.flac", silence));
    const auto c = meter({"-f", (d / "quiet.flac").string()});
    EXPECT_EQ(c.status, 0);
    // Digital silence has a level of zero, whose logarithm is minus infinity. The output must show
    // -inf for both levels and a DR of 0, not a failure.
    EXPECT_EQ(c.out, "\nquiet.flac :\nDR      = 0\nPeak dB = -inf\nRms dB  = -inf\n");

    // Left channel silent: the value is half the right channel's. Clicks on a
    // quiet tone give the right channel a large DR.
    ASSERT_EQ(testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i",
                                "aevalsrc='0.05*sin(2*PI*440*t)+0.9*lt(mod(t,0.5),0.001)':s=44100", "-t", "4",
                                "-ac", "2", (d / "clicks.flac").string()})
                  .exit_code,
              0);
    // clicks.flac is a sine of amplitude 0.05 with 0.9 added during the first millisecond of each
    // half second, so eight clicks in four seconds. Here c0 is multiplied by zero and c1 kept; the
    // next command copies c1 to both sides, so the two files share the same right channel.
    ASSERT_EQ(testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (d / "clicks.flac").string(),
                                "-af", "pan=stereo|c0=0*c0|c1=c1", (d / "half.flac").string()})
                  .exit_code,
              0);
    ASSERT_EQ(testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", (d / "clicks.flac").string(),
                                "-af", "pan=stereo|c0=c1|c1=c1", (d / "both.flac").string()})
                  .exit_code,
              0);
    const auto half = meter({"-f", (d / "half.flac").string()});
    const auto both = meter({"-f", (d / "both.flac").string()});
    auto dr_of = [](const std::string& out) {
        const auto p = out.find("DR      = ");
        // The label "DR      = " is 10 characters long, so the number starts at p + 10, and stoi
        // stops at the line end. The label must be present in the text.
        return std::stoi(out.substr(p + 10));
    };
    // A large value gives the halving check its meaning. With 10, the half must lie between 4 and
    // 6, so an unhalved 10 would fail; with 2, even a result of 0 would pass the tolerance of 1.
    EXPECT_GE(dr_of(both.out), 10);
    // Half of the unrounded channel value, so within one of half the rounded one.
    EXPECT_NEAR(dr_of(half.out), dr_of(both.out) / 2.0, 1.0);
    EXPECT_EQ(half.out, expected_for(d / "half.flac").out);
}
