// Runs threads: the meter's scan pool.
#include <gtest/gtest.h>

#include <sstream>

#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/batch/ovra_utils.h"
#include "redudedid/support/writable_path.h"
#include "tests/support/test_support.h"

using namespace redudedid;
using testsupport::TempDir;

namespace {

// Keeps the order of the files, so one comparison checks both the selection and the order.
std::vector<std::string> names(const std::vector<ReportFile>& files) {
    std::vector<std::string> out;
    for (const auto& f : files) out.push_back(f.name);
    return out;
}

}  // namespace

// The DR passed in, 7, shows up in the text report's name only; the other three names are fixed.
// The order is BBCode, text, HTML, MediaWiki, whatever the order of the letters.
TEST(SelectedReports, EveryAcceptedTablesValueInFixedOrder) {
    struct Case { const char* t; std::vector<std::string> files; };
    const std::string b = "ovra_bbcode.txt", t = "ovra-DR7.txt", h = "ovra.html", w = "ovra_mediawiki.txt";
    const Case cases[] = {
        {"t", {t}},       {"h", {h}},          {"ht", {t, h}},       {"htb", {b, t, h}}, {"tbw", {b, t, w}},
        {"bw", {b, w}},   {"wa", {b, t, h, w}}, {"a", {b, t, h, w}}, {"htbwa", {b, t, h, w}},
    };
    for (const Case& c : cases) EXPECT_EQ(names(selected_reports(c.t, 7)), c.files) << c.t;
    // A negative DR keeps its sign, which puts two hyphens in the name.
    EXPECT_EQ(names(selected_reports("t", -3)), std::vector<std::string>{"ovra-DR-3.txt"});
}

TEST(SkipMessage, QuotesNamesAndKeepsFolderAsIs) {
    // The folder is set in double quotes exactly as given, even with quotes or brackets inside.
    // Only the file names go through quoted_name.
    EXPECT_EQ(skip_message("/m/A [x] 'q'", {"ovra-DR9.txt"}), "# Skipping \"/m/A [x] 'q'\", because ['ovra-DR9.txt'] found.");
    EXPECT_EQ(skip_message("/m", {"ovra-DR9.txt", "ovra_bbcode.txt"}),
              "# Skipping \"/m\", because ['ovra-DR9.txt', 'ovra_bbcode.txt'] found.");
    // A name is put in single quotes, unless it holds an apostrophe and no double quote. With both
    // kinds inside, single quotes stay and the apostrophes get a backslash. Non-ASCII letters are
    // left as they are.
    EXPECT_EQ(quoted_name("ovra it's.txt"), "\"ovra it's.txt\"");
    EXPECT_EQ(quoted_name("ovra \"x\" 'y'.txt"), "'ovra \"x\" \\'y\\'.txt'");
    EXPECT_EQ(quoted_name("ovra_é.txt"), "'ovra_é.txt'");
}

TEST(SkipMatches, OnlyOvraTextNamesOfTheFolderItself) {
    TempDir dir;
    // A match starts with lowercase "ovra" and ends in ".txt", so the HTML report, the "xovra" and
    // "Ovra" names and the file in the subfolder are not counted.
    for (const char* n : {"ovra-DR9.txt", "ovra.txt", "ovra.html", "xovra-DR1.txt", "Ovra-DR1.txt", "ovra_bbcode.txt"})
        testsupport::write_file(dir / n, "x");
    std::filesystem::create_directories(dir / "sub");
    testsupport::write_file(dir / "sub" / "ovra-DR3.txt", "x");
    EXPECT_EQ(skip_matches(dir.path().string()), (std::vector<std::string>{"ovra-DR9.txt", "ovra.txt", "ovra_bbcode.txt"}));
    // A folder that does not exist gives an empty list rather than an exception.
    EXPECT_TRUE(skip_matches((dir / "missing").string()).empty());
}

TEST(ReadFilesList, TrimsTrailingBlanksDropsBlankLinesAndMakesPathsAbsolute) {
    // The carriage return of a Windows line ending is trimmed with the other trailing blanks. A
    // leading space is kept as part of the name, which is why the last path becomes "/cwd/
    // sub/lead space.flac".
    std::istringstream in("a.flac  \r\n\n   \n/abs/b c.mp3\t\n sub/lead space.flac\n");
    EXPECT_EQ(read_files_list(in, "/cwd"),
              (std::vector<std::string>{"/cwd/a.flac", "/abs/b c.mp3", "/cwd/ sub/lead space.flac"}));
}

TEST(TestPathValidity, WalksUpToAWritableFolder) {
    TempDir dir;
    EXPECT_TRUE(test_path_validity(dir.path().string()));
    // None of the last three parts exists, so the check climbs to the temporary folder, which can
    // be written.
    EXPECT_TRUE(test_path_validity((dir / "not" / "yet" / "there.db").string()));
    EXPECT_FALSE(test_path_validity("/"));
    EXPECT_FALSE(test_path_validity(""));
    EXPECT_FALSE(test_path_validity("relative/only"));
}

TEST(ScanThreadCnt, OneWhenMultithreadingIsOff) {
    OvraOptions o;
    // The default is expected to be at least two threads, however few cores the machine has.
    EXPECT_GE(scan_thread_cnt(o), 2);
    o.disable_multithread = true;
    EXPECT_EQ(scan_thread_cnt(o), 1);
}

// A target folder that cannot be written sends the reports to the temporary
// folder with the attention block; -p prints the compatible title form.
TEST(WriteResults, UnwritableTargetFallsBackToTheTemporaryFolder) {
    TempDir tmp;
    testsupport::ScopedEnv env("TMPDIR", tmp.path().string());
    // The results are filled in by hand, so no audio is measured. The file name links the entry in
    // res_list to its tags in track_map and must be the same in both.
    DynamicRangeMeter drm;
    MeterTrackResult r;
    r.file_name = "a.flac";
    r.ovra = 9;
    r.dB_peak = -1.0;
    r.dB_rms = -10.0;
    r.duration = "0:01";
    drm.res_list = {r};
    drm.ovra = 9;
    TrackMetadata m;
    m.file_name = "a.flac";
    m.album = "Alb";
    m.title = "T";
    drm.meta_data.album_counts["Alb"] = 1;
    drm.meta_data.track_map["a.flac"] = m;

    OvraOptions o;
    o.out_tables = "tw";
    o.print_std_out = true;
    // A folder that does not exist is refused for root as well, so this test needs no skip for
    // that account.
    const std::string target = (tmp / "no such folder").string();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    write_results(drm, o, target, "");
    // Both captures end before the first check, so that the messages of a failed check are not
    // swallowed.
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string rule = std::string(63, '-') + " \n";
    // The reports go to a folder of the run's own in the temporary folder.
    std::filesystem::path folder;
    for (const auto& e : std::filesystem::directory_iterator(tmp.path()))
        if (e.path().filename().string().rfind("redudedid-", 0) == 0) folder = e.path();
    ASSERT_FALSE(folder.empty());
    // The attention block has to follow the DR line directly.
    EXPECT_NE(err.find("DR = 9\n" + rule + "- ATTENTION !\n- You do not have the write permission for the directory: " +
                       target + " \n- The result files will be written in the tmp dir: " + folder.string() + " \n" + rule),
              std::string::npos)
        << err;
    EXPECT_NE(out.find(" Analyzed: Alb\n"), std::string::npos) << out;
    EXPECT_TRUE(std::filesystem::exists(folder / "ovra-DR9.txt"));
    EXPECT_TRUE(std::filesystem::exists(folder / "ovra_mediawiki.txt"));
    // The file keeps its usual "Album:" title, because the compatible form was not asked for here;
    // only the print on stdout uses it.
    EXPECT_NE(testsupport::read_file(folder / "ovra-DR9.txt").find(" Album: Alb\n"), std::string::npos);
}
