// The meter's batch command line end to end: folder, tree and files-list
// scans, the report files byte for byte, the messages and DR tags.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "redudedid/ovra_global.h"
#include "redudedid/tags/tagger.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

// The expected reports carry the same names as the files the meter writes, so one name finds both
// sides of a comparison.
const std::string kGoldenDir = std::string(PELLORA_TEST_DATA_DIR) + "/golden";

// Runs the built program as a child process and returns its exit code, stdout and stderr. The
// arguments go over as a list, so paths with spaces, quotes or brackets need no escaping here.
// Relative paths in the arguments or in a files list count from cwd, and stdin_data stands in for
// a piped list.
common::process::Result meter(const std::vector<std::string>& args, const std::string& cwd = {},
                      std::optional<std::string> stdin_data = std::nullopt) {
    std::vector<std::string> argv = {testsupport::bin("redudedid").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    common::process::Options o;
    // A run that hangs ends the wait after two minutes instead of blocking the whole test program.
    o.timeout = std::chrono::seconds(120);
    o.working_dir = cwd;
    o.stdin_data = std::move(stdin_data);
    return common::process::run(argv, o);
}

// Plain substring search. An empty piece matches any text, so a caller with an optional piece must
// test it for empty first.
bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A two-track album: a tagged 44100 Hz track and an untagged 48000 Hz one,
// written bit-exact so the report files can be compared byte for byte.
void make_golden_album(const fs::path& dir) {
    fs::create_directories(dir);
    // A 440 Hz sine under a slow envelope: the factor 0.1+0.9*abs(sin(PI*t/3)) is 0.1 at t=0, 1.0
    // at t=1.5 and 0.1 again at t=3, so the amplitude swings between 0.07 and 0.7. The golden
    // reports depend on this expression, the rates and the lengths; changing one of them means new
    // golden files.
    const std::string e = "0.7*sin(2*PI*440*t)*(0.1+0.9*abs(sin(PI*t/3)))";
    const std::vector<std::string> common = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi"};
    // The ASSERT inside returns from this lambda only. A failed ffmpeg call marks the test as
    // failed, but the next track is still attempted and the calling test runs on.
    auto one = [&](const std::string& expr, int rate, double secs, std::vector<std::string> meta, const std::string& name) {
        std::vector<std::string> argv = common;
        // The single quotes are for ffmpeg's own filter parser, since no shell strips them. The
        // bitexact flags keep ffmpeg's version strings out of the file.
        for (const auto& a : std::vector<std::string>{"-i", "aevalsrc='" + expr + "':s=" + std::to_string(rate), "-t",
                                                       std::to_string(secs), "-ac", "2", "-fflags", "+bitexact",
                                                       "-flags:a", "+bitexact"})
            argv.push_back(a);
        // Metadata options have to stand before the output name, because ffmpeg applies output
        // options to the file that follows them.
        argv.insert(argv.end(), meta.begin(), meta.end());
        argv.push_back((dir / name).string());
        ASSERT_TRUE(testsupport::run(argv).ok()) << name;
    };
    one(e, 44100, 7, {"-metadata", "title=Opening Theme", "-metadata", "artist=The Testers", "-metadata",
                      "album=Golden Album", "-metadata", "track=1"},
        "01 Opening.wav");
    // Half the level of the first track, so its amplitude peaks at 0.35, and no tags, so the
    // reports must cope with a track that has only its file name.
    one("0.5*" + e, 48000, 5, {}, "02 untitled.wav");
}

// Swaps the program's name and version for the marker the golden files hold, so a new version does
// not break them. The search restarts at the beginning after each replacement; it ends because the
// marker does not contain the version text, and it needs that text to be non-empty.
std::string with_version_placeholder(std::string text) {
    const std::string version = redudedid::get_name_version();
    for (std::size_t at; (at = text.find(version)) != std::string::npos;) text.replace(at, version.size(), "@NAME_VERSION@");
    return text;
}

// Writes one short test tone and creates its folder first, so callers can name nested paths
// directly. The tests below count on these tones measuring as DR 0, which puts ovra-DR0.txt in
// their expected names. The ASSERT leaves only this helper, not the test that called it.
void tone(const fs::path& p, double amplitude = 0.5, double seconds = 1.0) {
    fs::create_directories(p.parent_path());
    testsupport::Tone t;
    t.seconds = seconds;
    t.amplitude = amplitude;
    ASSERT_TRUE(testsupport::synth(p, t)) << p;
}

// Each test gets its own temporary folder and points TMPDIR at it, so a report folder found there
// comes from a run of that same test.
class BatchCli : public ::testing::Test {
protected:
    // The folders a run made for its reports in the temporary folder (the
    // user's alone), newest last by name order of their creation.
    std::vector<fs::path> run_folders() const {
        // The entries come in whatever order the directory iterator gives, so the tests check that
        // there is exactly one before they take front(). The prefix check leaves out anything else
        // that lies in the temporary folder.
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(tmp.path()))
            if (e.is_directory() && e.path().filename().string().rfind("redudedid-", 0) == 0) out.push_back(e.path());
        return out;
    }
    TempDir tmp;  // the meter's temporary folder for these runs
    // Must stay below tmp: members are built in this order, and the variable takes its value from
    // tmp. On the way out the order is reversed, so TMPDIR is restored before the folder goes.
    ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
};

}  // namespace

TEST_F(BatchCli, GoldenReportsInAllFourFormats) {
    TempDir dir;
    const fs::path album = dir / "Golden Album";
    make_golden_album(album);
    const auto r = meter({"-t", "a", album.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // Without -p the tables go to files only and the messages to stderr, so stdout has to be
    // empty.
    EXPECT_EQ(r.out, "");
    for (const char* name : {"ovra-DR2.txt", "ovra_bbcode.txt", "ovra.html", "ovra_mediawiki.txt"}) {
        ASSERT_TRUE(fs::exists(album / name)) << name << "\n" << r.err;
        // Only the fresh report passes through the placeholder step; the golden file already holds
        // the marker.
        EXPECT_EQ(with_version_placeholder(testsupport::read_file(album / name)),
                  testsupport::read_file(fs::path(kGoldenDir) / name))
            << name;
    }
    EXPECT_TRUE(has(r.err, album.string() + "\n\n"));
    EXPECT_TRUE(has(r.err, "\n" + std::string(60, '-') + " \n> Scan Dir: " + album.string() + " \n\n"));
    // One long piece pins the order of the closing messages as well as their text. Each file name
    // is printed with a space on both sides, which gives two spaces between neighbours. The piece
    // stops at "Elapsed time: " because the number after it differs from run to run.
    EXPECT_TRUE(has(r.err, "DR = 2\n\n- The full result has been written in the files:  ovra_bbcode.txt  ovra-DR2.txt "
                           " ovra.html  ovra_mediawiki.txt \n- located in the directory: \n" +
                               album.string() + "\n- report: " + (album / "ovra_bbcode.txt").string() +
                               "\n- report: " + (album / "ovra-DR2.txt").string() + "\n- report: " +
                               (album / "ovra.html").string() + "\n- report: " + (album / "ovra_mediawiki.txt").string() +
                               "\n\nSuccess!\nElapsed time: "));
    EXPECT_TRUE(has(r.err, " sec\n"));
}

TEST_F(BatchCli, TablesValueSelectsFilesInFixedOrder) {
    TempDir dir;
    tone(dir / "a.flac");
    // The value given to -t and the files it must produce, in the order the message lists them
    // rather than the order of the letters.
    struct Case { const char* t; std::vector<std::string> names; };
    const Case cases[] = {
        {"ht", {"ovra-DR0.txt", "ovra.html"}},
        {"tbw", {"ovra_bbcode.txt", "ovra-DR0.txt", "ovra_mediawiki.txt"}},
        {"h", {"ovra.html"}},
    };
    for (const Case& c : cases) {
        // Clears what the previous case wrote, so a file that exists afterwards was written by
        // this run. Removing a file that is not there is no error.
        for (const char* n : {"ovra-DR0.txt", "ovra_bbcode.txt", "ovra.html", "ovra_mediawiki.txt"}) fs::remove(dir / n);
        const auto r = meter({"-t", c.t, dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string listed;
        for (const auto& n : c.names) {
            EXPECT_TRUE(fs::exists(dir / n)) << c.t << " " << n;
            // Builds the list as the program prints it: for "ht" this gives " ovra-DR0.txt
            // ovra.html ", text before HTML although h comes first in the value. The newline in
            // the check below proves that no further file was listed.
            listed += " " + n + " ";
        }
        EXPECT_TRUE(has(r.err, "written in the files: " + listed + "\n")) << c.t << "\n" << r.err;
    }
    // Known letters alone are not enough: "hb" is refused with status 2, the code for a wrong
    // command line.
    EXPECT_EQ(meter({"-t", "hb", dir.path().string()}).exit_code, 2);
}

TEST_F(BatchCli, PrintToStdOutUsesCompatibleTitleAndNoOutputWritesNothing) {
    TempDir dir;
    make_golden_album(dir / "Golden Album");
    // With -p the table goes to stdout, -n keeps the folder free of reports, and -d selects the
    // title form checked next. The DR line still goes to stderr.
    const auto r = meter({"-p", "-n", "-d", (dir / "Golden Album").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "\n Analyzed: Golden Album /  Artist: The Testers\n"));
    EXPECT_TRUE(has(r.err, "DR = 2\n"));
    EXPECT_FALSE(has(r.err, "written in the files"));
    // The folder itself is searched too, since a missing message alone would not prove that no
    // report was written.
    for (const auto& e : fs::directory_iterator(dir / "Golden Album"))
        EXPECT_FALSE(e.path().filename().string().rfind("ovra", 0) == 0) << e.path();

    // -d gives the text file the same title form; the other formats never use it.
    const auto d = meter({"-d", "-t", "ht", (dir / "Golden Album").string()});
    ASSERT_EQ(d.exit_code, 0) << d.err;
    EXPECT_TRUE(has(testsupport::read_file(dir / "Golden Album" / "ovra-DR2.txt"), " Analyzed: Golden Album /  Artist: The Testers\n"));
    EXPECT_FALSE(has(testsupport::read_file(dir / "Golden Album" / "ovra.html"), "Analyzed"));
}

TEST_F(BatchCli, BasicTableLayout) {
    TempDir dir;
    make_golden_album(dir / "Golden Album");
    // -b switches the text report to the tab-separated basic table. The name of the file stays the
    // same, with the album's DR 2 in it.
    const auto r = meter({"-b", (dir / "Golden Album").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = testsupport::read_file(dir / "Golden Album" / "ovra-DR2.txt");
    EXPECT_TRUE(has(text, " Analyzed folder:  Golden Album\n"));
    EXPECT_TRUE(has(text, " DR\tPeak\tRMS\tDuration\tFile name\t\n"));
    // The 7 second track is shown as 0:07. The tabs and the spaces beside them are part of the
    // layout and must match exactly.
    EXPECT_TRUE(has(text, "\t 0:07\t 01 Opening.wav\t\n"));
    EXPECT_TRUE(has(text, "\nOfficial DR value:  DR2\n"));
}

TEST_F(BatchCli, TreeWithAppendSharesFilesAndSkipPassesOverDoneFolders) {
    TempDir dir;
    const fs::path root = dir / "Tree";
    // Quotes, brackets and a non-ASCII letter in the folder names show that they reach the reports
    // unchanged. The folder without audio must neither add a table nor turn the status into an
    // error.
    tone(root / "Disc 'one' [1]" / "a.flac", 0.5);
    tone(root / "Dísc two" / "b.flac", 0.5);
    fs::create_directories(root / "empty");
    // With -a the reports of the subfolders are collected in files in the root folder, one table
    // after the other.
    const auto r = meter({"-r", "-a", "-t", "a", root.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bb = testsupport::read_file(root / "ovra_bbcode.txt");
    EXPECT_TRUE(has(bb, "Disc 'one' [1]") && has(bb, "Dísc two"));
    // Both albums have one track and so add the same number of lines. Two equal parts make an even
    // total; an odd one means that one album wrote a line more or less than the other.
    EXPECT_EQ(std::count(bb.begin(), bb.end(), '\n') % 2, 0);
    const std::string text = testsupport::read_file(root / "ovra-DR0.txt");
    std::size_t tables = 0;
    // The increment moves past the match just found; without it the search would find the same
    // place forever.
    for (std::size_t at = 0; (at = text.find("Official DR value", at)) != std::string::npos; ++at) ++tables;
    EXPECT_EQ(tables, 2u);
    EXPECT_FALSE(fs::exists(root / "Dísc two" / "ovra-DR0.txt"));

    // --skip: a folder holding a report is passed over and named in the message.
    testsupport::write_file(root / "Disc 'one' [1]" / "ovra-DR9.txt", "done");
    testsupport::write_file(root / "Dísc two" / "ovra-DR0.txt", "done");
    testsupport::write_file(root / "Dísc two" / "ovra_it's.txt", "done");
    const auto s = meter({"-r", "--skip", root.string()});
    ASSERT_EQ(s.exit_code, 0) << s.err;
    EXPECT_TRUE(has(s.err, "# Skipping \"" + (root / "Disc 'one' [1]").string() + "\", because ['ovra-DR9.txt'] found.\n"));
    // Both reports of the folder are listed. The name with an apostrophe is put in double quotes,
    // the plain one in single quotes.
    EXPECT_TRUE(has(s.err, "# Skipping \"" + (root / "Dísc two").string() +
                               "\", because ['ovra-DR0.txt', \"ovra_it's.txt\"] found.\n"));
    EXPECT_FALSE(has(s.err, "> Scan Dir: " + (root / "Dísc two").string()));
    // With -o the skip is off.
    const auto o = meter({"-r", "--skip", "-o", dir.path().string(), root.string()});
    EXPECT_FALSE(has(o.err, "# Skipping"));
    EXPECT_TRUE(fs::exists(dir / "ovra-DR0.txt"));
}

TEST_F(BatchCli, ReadOnlyFolderSendsReportsToTheTemporaryFolder) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write anywhere";
    TempDir dir;
    tone(dir / "a.flac");
    // Reading and entering stay allowed, so the track can be measured, but no file can be created
    // in the folder.
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = meter({dir.path().string()});
    // Restored before the first check, because a failed ASSERT leaves the test at once and the
    // folder could then not be emptied during cleanup.
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    // This rule has 63 dashes, the one above "Scan Dir" has 60. The two are not interchangeable.
    const std::string rule = std::string(63, '-') + " \n";
    // A folder of the run's own under the temporary folder takes the reports.
    ASSERT_EQ(run_folders().size(), 1u);
    const fs::path folder = run_folders().front();
    EXPECT_TRUE(has(r.err, rule + "- ATTENTION !\n- You do not have the write permission for the directory: " +
                               dir.path().string() + " \n- The result files will be written in the tmp dir: " +
                               folder.string() + " \n" + rule));
    EXPECT_TRUE(fs::exists(folder / "ovra-DR0.txt"));
}

TEST_F(BatchCli, UnwritableReportFileIsReportedAndTheOthersAreWritten) {
    TempDir dir;
    tone(dir / "a.flac");
    fs::create_directory(dir / "ovra.html");  // cannot be opened as a file
    const auto r = meter({"-t", "a", dir.path().string()});
    // One report that cannot be opened makes the status 1, yet it must not stop the files that
    // come after it in the order.
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "File opening error [" + (dir / "ovra.html").string() + "]: "));
    EXPECT_TRUE(has(r.err, "Done with errors: 1 report file could not be written"));
    EXPECT_FALSE(has(r.err, "Success!"));
    for (const char* n : {"ovra_bbcode.txt", "ovra-DR0.txt", "ovra_mediawiki.txt"}) EXPECT_TRUE(fs::is_regular_file(dir / n)) << n;
    // The closing list names the files selected by -t, so ovra.html stands in it even though it
    // could not be written. The error line above is what tells the two apart.
    EXPECT_TRUE(has(r.err, " ovra_bbcode.txt  ovra-DR0.txt  ovra.html  ovra_mediawiki.txt \n"));
}

TEST_F(BatchCli, FilesListWithBadEntriesMeasuresTheRest) {
    TempDir dir;
    tone(dir / "one" / "x y.flac");
    fs::create_directories(dir / "two");
    tone(dir / "two" / "z.mp3");
    fs::create_directories(dir / "fake.flac");
    testsupport::write_file(dir / "notes.txt", "hello");
    testsupport::write_file(dir / "broken.flac", "not audio");
    // Two entries are good, one relative with trailing blanks and one absolute. An empty line and
    // a line of blanks are dropped. Of the other four, missing.flac, fake.flac and broken.flac
    // count as failures, while notes.txt has no audio extension and is passed over, which gives
    // the count of 3.
    const std::string list = "one/x y.flac  \n\n" + (dir / "two" / "z.mp3").string() + "\n   \nmissing.flac\nfake.flac\nnotes.txt\nbroken.flac\n";
    testsupport::write_file(dir / "list.txt", list);
    const fs::path out = dir / "reports";
    fs::create_directories(out);

    // The working folder makes both list.txt and the relative entries inside it resolve.
    const auto r = meter({"--files_list", "-o", out.string(), "list.txt"}, dir.path().string());
    // Three audio paths could not be measured: the reports are written, the status says so.
    ASSERT_EQ(r.exit_code, 1) << r.err;
    EXPECT_TRUE(has(r.err, "Done with errors: 3 files could not be measured"));
    EXPECT_FALSE(has(r.err, "Success!"));
    EXPECT_TRUE(has(r.err, "x y.flac: \t DR "));
    EXPECT_TRUE(has(r.err, "z.mp3: \t DR "));
    const std::pair<const char*, const char*> failures[] = {{"missing.flac", "no such file"},
                                                            {"fake.flac", "not a regular file: fake.flac"},
                                                            {"broken.flac", "cannot determine the audio format of broken.flac"}};
    // Relative entries are reported with their full path, so the folder is joined on here before
    // the comparison.
    for (const auto& [bad, why] : failures)
        EXPECT_TRUE(has(r.err, "- fail - " + (dir / bad).string() + " (" + why + ")\n")) << bad << "\n" << r.err;
    // The report counts the two measured tracks only, not the entries that failed.
    EXPECT_TRUE(has(testsupport::read_file(out / "ovra-DR0.txt"), "Number of files:    2\n"));

    // The same list on standard input; without -o the reports go to a
    // folder of the run's own in the temporary folder.
    const auto s = meter({"--files_list"}, dir.path().string(), list);
    ASSERT_EQ(s.exit_code, 1) << s.err;
    ASSERT_EQ(run_folders().size(), 1u);
    const fs::path first = run_folders().front();
    EXPECT_TRUE(has(s.err, "- located in the directory: \n" + first.string() + "\n"));
    EXPECT_TRUE(fs::exists(first / "ovra-DR0.txt"));

    // With -a the report folder is the path, here the list file: the reports
    // cannot go there and take a folder in the temporary folder instead.
    fs::remove_all(first);
    const auto a = meter({"--files_list", "-a", "list.txt"}, dir.path().string());
    ASSERT_EQ(a.exit_code, 1) << a.err;
    EXPECT_TRUE(has(a.err, "- ATTENTION !\n- You do not have the write permission for the directory: " +
                               (dir / "list.txt").string() + " \n"));
    EXPECT_FALSE(has(a.err, "File opening error"));
    ASSERT_EQ(run_folders().size(), 1u);
    EXPECT_TRUE(fs::exists(run_folders().front() / "ovra-DR0.txt"));
}

TEST_F(BatchCli, NothingFoundGivesUsageAndDatabaseNews) {
    TempDir dir;
    testsupport::write_file(dir / "cover.jpg", "jpeg");
    const auto r = meter({dir.path().string()});
    // A folder without audio is no error: the status is 0, but "Success!" must not appear, since
    // nothing was measured.
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(has(r.err, "No audio files found\n\n Usage: redudedid [options] path_name \n\nfor more details type \nredudedid --help\n\n"));
    // The piece stops before the address, so a changed address does not break the test.
    EXPECT_TRUE(has(r.err, " \n News ... News ... News ... News ... News  !!! \n Now there is the possibility to store all results in a database\n"
                           " If you want to enable this database execute the command:\n  > redudedid --enable_database \n for more details visit: "));
    EXPECT_FALSE(has(r.err, "Success!"));
}

// A file of a type the tag writer refuses is reported and the others are
// still tagged; the run ends with status 1.
TEST_F(BatchCli, TagWritesDrAndGoesOnPastAnUnsupportedType) {
    TempDir dir;
    tone(dir / "a.flac", 0.5);
    tone(dir / "c.mp3", 0.5);
    {
        // -n turns off the report files only; the tags are still written. The tag is read back
        // through the library, with the extension telling the reader which format to expect, and
        // must hold exactly one value.
        const auto r = meter({"--tag", "-n", dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(redudedid::read_dr_tag(dir / "a.flac", ".flac"), std::vector<std::string>{"0"});
        EXPECT_EQ(redudedid::read_dr_tag(dir / "c.mp3", ".mp3"), std::vector<std::string>{"0"});
    }
    TempDir mixed;
    tone(mixed / "a.flac");
    // By name this file lies between the two that can be tagged. Both neighbours are checked, so a
    // run that stopped at the refusal would leave one of them without its tag.
    tone(mixed / "b.wav");
    tone(mixed / "c.mp3");
    const auto r = meter({"--tag", "-n", mixed.path().string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "Error: Not tagged: " + (mixed / "b.wav").string() + ": Tagging .wav files not supported \n"))
        << r.err;
    EXPECT_TRUE(has(r.err, "Done with errors: 1 file could not be tagged")) << r.err;
    EXPECT_EQ(redudedid::read_dr_tag(mixed / "a.flac", ".flac"), std::vector<std::string>{"0"});
    EXPECT_EQ(redudedid::read_dr_tag(mixed / "c.mp3", ".mp3"), std::vector<std::string>{"0"});
}

TEST_F(BatchCli, TagFollowsTheFilesOfAList) {
    TempDir dir;
    // Both files are called s.flac, so a tag matched by file name alone could land twice on the
    // same file. The different levels still give the same DR.
    tone(dir / "d1" / "s.flac");
    tone(dir / "d2" / "s.flac", 0.25);
    const std::string list = (dir / "d1" / "s.flac").string() + "\n" + (dir / "d2" / "s.flac").string() + "\n";
    const auto r = meter({"--files_list", "--tag", "-n"}, dir.path().string(), list);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(redudedid::read_dr_tag(dir / "d1" / "s.flac", ".flac"), std::vector<std::string>{"0"});
    EXPECT_EQ(redudedid::read_dr_tag(dir / "d2" / "s.flac", ".flac"), std::vector<std::string>{"0"});
}

TEST_F(BatchCli, QuietDropsMessagesButKeepsReportsAndErrors) {
    TempDir dir;
    tone(dir / "a.flac");
    tone(dir / "b.wav");
    const auto r = meter({"--quiet", "-1", "--tag", dir.path().string()});
    EXPECT_EQ(r.exit_code, 1);
    // Compared as a whole: under --quiet the error must be the only text on stderr, with no scan
    // header, DR line or closing message.
    EXPECT_EQ(r.err, "Error: Not tagged: " + (dir / "b.wav").string() + ": Tagging .wav files not supported \n");
    // Without --tag the WAV file is no problem any more, so the same folder gives status 0 and an
    // empty stderr.
    const auto q = meter({"--quiet", "-1", dir.path().string()});
    EXPECT_EQ(q.exit_code, 0);
    EXPECT_EQ(q.err, "");
    EXPECT_TRUE(fs::exists(dir / "ovra-DR0.txt"));
}

// A damaged file among good ones: its "- fail - " line says why, the album's
// reports are still written, and the status is 1. Only a run in which every
// audio file was measured says "Success!" and ends with 0.
TEST_F(BatchCli, StatusIsOneWhenAFileCouldNotBeMeasured) {
    testsupport::Tone noise;
    noise.seconds = 3;
    noise.wave = "noise";
    TempDir src;
    ASSERT_TRUE(testsupport::synth(src / "good.flac", noise));
    // Kept as bytes, so each case can write whole or shortened copies without another encoder run.
    const std::string good = testsupport::read_file(src / "good.flac");

    // One album per case. The status, the closing line and the presence of a report are checked
    // for each, the reason in the fail line only where one is given.
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> files;  // name, contents
        int status;
        std::string closing;     // the line in place of "Success!"
        std::string fail_line;   // "- fail - <path> (" and this reason, empty: none
        bool report;
    };
    const Case cases[] = {
        {"all measured", {{"a.flac", good}, {"b.flac", good}}, 0, "Success!\n", "", true},
        {"truncated FLAC", {{"a.flac", good}, {"cut.flac", good.substr(0, good.size() / 2)}}, 1,
         "Done with errors: 1 file could not be measured (see the \"- fail -\" lines)\n", "cut.flac", true},
        {"text named .flac", {{"a.flac", good}, {"notes.flac", "just some words\n"}}, 1,
         "Done with errors: 1 file could not be measured", "cannot determine the audio format of notes.flac)\n", true},
        {"nothing measurable", {{"notes.flac", "just some words\n"}, {"empty.flac", ""}}, 1,
         "Failed: 2 files could not be measured, and no other audio file was found\n", "empty file: empty.flac)\n",
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        for (const auto& [name, contents] : c.files) testsupport::write_file(dir / name, contents);
        const auto r = meter({dir.path().string()});
        EXPECT_EQ(r.exit_code, c.status) << r.err;
        EXPECT_TRUE(has(r.err, c.closing)) << r.err;
        EXPECT_EQ(has(r.err, "Success!"), c.status == 0) << r.err;
        EXPECT_FALSE(has(r.err, "No audio files found")) << r.err;
        // The exact DR of the noise does not matter here, so any of the three values counts as a
        // report.
        EXPECT_EQ(fs::exists(dir / "ovra-DR0.txt") || fs::exists(dir / "ovra-DR1.txt") || fs::exists(dir / "ovra-DR2.txt"),
                  c.report);
        if (!c.fail_line.empty()) {
            const std::string prefix = "- fail - " + dir.path().string() + "/";
            // Finds the first fail line only. In the last case two files fail, so the expected
            // reason for empty.flac also requires that it is reported before notes.flac.
            const auto at = r.err.find(prefix);
            ASSERT_NE(at, std::string::npos) << r.err;
            // Cuts out that one line with its newline, as some expected reasons end in ")\n". If
            // there were no newline, the unsigned sum would wrap round to a huge length and substr
            // would take the rest of the text.
            const std::string line = r.err.substr(at, r.err.find('\n', at) + 1 - at);
            EXPECT_TRUE(has(line, " (") && has(line, c.fail_line)) << line;
        }
    }
}

// Two albums of the same DR whose reports go to one folder (-o): the second
// gets its folder's name added instead of replacing the first, and each
// report's place is named. A later run replaces the files as before.
TEST_F(BatchCli, SameNamedReportsOfOneRunAreKept) {
    TempDir dir;
    // Four albums of DR 0 compete for the same names. Album A comes first and keeps the plain
    // ones, "Album: B" adds its name with the colon turned into an underscore, the first CD folder
    // adds (CD), and the second finds that taken and gets (CD 2). The expected names depend on
    // this order of the scan.
    const fs::path root = dir / "Tree";
    tone(root / "Album A" / "a.flac");
    tone(root / "Album: B" / "b.flac");
    tone(root / "Album: B" / "CD" / "c.flac");
    tone(root / "Other" / "CD" / "d.flac");
    const fs::path out = dir / "out";
    fs::create_directories(out);
    const auto r = meter({"-r", "-o", out.string(), "-t", "ht", root.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;

    // File name and a text that must stand inside it. The two CD folders share their name, so
    // their reports are told apart by the track.
    const std::pair<std::string, std::string> expected[] = {
        {"ovra-DR0.txt", "Album A"},
        {"ovra-DR0 (Album_ B).txt", "Album: B"},
        {"ovra-DR0 (CD).txt", "c.flac"},
        {"ovra-DR0 (CD 2).txt", "d.flac"},
        {"ovra (CD 2).html", "d.flac"},
    };
    for (const auto& [name, inside] : expected) {
        ASSERT_TRUE(fs::exists(out / name)) << name << "\n" << r.err;
        EXPECT_TRUE(has(testsupport::read_file(out / name), inside)) << name;
        EXPECT_TRUE(has(r.err, "\n- report: " + (out / name).string() + "\n")) << name;
    }
    // Both files of an album get the same addition, so they can be recognised as a pair.
    EXPECT_TRUE(has(r.err, "written in the files:  ovra-DR0 (Album_ B).txt  ovra (Album_ B).html \n"));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file() ? 1 : 0;
    // Four albums with a text and an HTML report each make 8. Fewer would mean that one replaced
    // another.
    EXPECT_EQ(files, 8u);

    // A new run starts from no names: it replaces the earlier run's files.
    const auto again = meter({"-r", "-o", out.string(), "-t", "ht", root.string()});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    files = 0;
    for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file() ? 1 : 0;
    // Still 8: the second run arrives at the same names and overwrites them. Had it avoided the
    // files already there, the count would have grown.
    EXPECT_EQ(files, 8u);
}

// --tag with -f tags the one file as a folder scan would; a file type the tag
// writer cannot handle is named on a line of its own, never passed over silently.
TEST_F(BatchCli, TagOneFileAndNameFilesThatCannotBeTagged) {
    TempDir dir;
    tone(dir / "a.flac");
    tone(dir / "b.wav");
    ASSERT_TRUE(testsupport::write_dsf(dir / "c.dsf", 1.0));
    ASSERT_TRUE(testsupport::write_dff(dir / "d.dff", 1.0));

    const auto flac = meter({"-f", "--tag", (dir / "a.flac").string()});
    EXPECT_EQ(flac.exit_code, 0) << flac.err;
    EXPECT_EQ(redudedid::read_dr_tag(dir / "a.flac", ".flac"), std::vector<std::string>{"0"});

    const auto dsf = meter({"-f", "--tag", (dir / "c.dsf").string()});
    // For a single file, a type the tag writer cannot handle makes the status 1. The folder scan
    // further down ends with 0 for the same types.
    EXPECT_EQ(dsf.exit_code, 1);
    EXPECT_TRUE(has(dsf.out, "DR      = ")) << "measured before the tag was refused";
    EXPECT_TRUE(has(dsf.err, "\n- not tagged - " + (dir / "c.dsf").string() +
                                 " (the tag writer cannot handle .dsf files)\n")) << dsf.err;

    const auto wav = meter({"-f", "--tag", (dir / "b.wav").string()});
    EXPECT_EQ(wav.exit_code, 1);
    // WAV takes another path than DSF: it gets the "Error: Not tagged" line instead of the "- not
    // tagged -" one.
    EXPECT_TRUE(has(wav.err, "Error: Not tagged: " + (dir / "b.wav").string() + ": Tagging .wav files not supported \n"))
        << wav.err;

    // A folder scan: the FLAC file is tagged, DSF and DFF get their lines.
    fs::remove(dir / "b.wav");
    fs::remove(dir / "a.flac");
    // Made anew to get rid of the tag from the first run; otherwise the check below would pass
    // even if the scan tagged nothing.
    tone(dir / "a.flac");
    const auto scan = meter({"--tag", "-n", dir.path().string()});
    EXPECT_EQ(scan.exit_code, 0) << scan.err;
    EXPECT_EQ(redudedid::read_dr_tag(dir / "a.flac", ".flac"), std::vector<std::string>{"0"});
    for (const char* name : {"c.dsf", "d.dff"}) {
        const std::string ext = fs::path(name).extension().string();
        EXPECT_TRUE(has(scan.err, "- not tagged - " + (dir / name).string() + " (the tag writer cannot handle " + ext +
                                      " files)\n"))
            << name << "\n" << scan.err;
    }
}
