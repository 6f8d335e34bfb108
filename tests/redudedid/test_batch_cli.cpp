// The meter's batch command line end to end: folder, tree and files-list
// scans, the report files byte for byte, the messages and DR tags.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "redudedid/ovra_global.h"
#include "redudedid/tagger.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

const std::string kGoldenDir = std::string(PELLORA_TEST_DATA_DIR) + "/golden";

common::process::Result meter(const std::vector<std::string>& args, const std::string& cwd = {},
                      std::optional<std::string> stdin_data = std::nullopt) {
    std::vector<std::string> argv = {testsupport::bin("redudedid").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    common::process::Options o;
    o.timeout = std::chrono::seconds(120);
    o.working_dir = cwd;
    o.stdin_data = std::move(stdin_data);
    return common::process::run(argv, o);
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A two-track album: a tagged 44100 Hz track and an untagged 48000 Hz one,
// written bit-exact so the report files can be compared byte for byte.
void make_golden_album(const fs::path& dir) {
    fs::create_directories(dir);
    const std::string e = "0.7*sin(2*PI*440*t)*(0.1+0.9*abs(sin(PI*t/3)))";
    const std::vector<std::string> common = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi"};
    auto one = [&](const std::string& expr, int rate, double secs, std::vector<std::string> meta, const std::string& name) {
        std::vector<std::string> argv = common;
        for (const auto& a : std::vector<std::string>{"-i", "aevalsrc='" + expr + "':s=" + std::to_string(rate), "-t",
                                                       std::to_string(secs), "-ac", "2", "-fflags", "+bitexact",
                                                       "-flags:a", "+bitexact"})
            argv.push_back(a);
        argv.insert(argv.end(), meta.begin(), meta.end());
        argv.push_back((dir / name).string());
        ASSERT_TRUE(testsupport::run(argv).ok()) << name;
    };
    one(e, 44100, 7, {"-metadata", "title=Opening Theme", "-metadata", "artist=The Testers", "-metadata",
                      "album=Golden Album", "-metadata", "track=1"},
        "01 Opening.wav");
    one("0.5*" + e, 48000, 5, {}, "02 untitled.wav");
}

std::string with_version_placeholder(std::string text) {
    const std::string version = redudedid::get_name_version();
    for (std::size_t at; (at = text.find(version)) != std::string::npos;) text.replace(at, version.size(), "@NAME_VERSION@");
    return text;
}

void tone(const fs::path& p, double amplitude = 0.5, double seconds = 1.0) {
    fs::create_directories(p.parent_path());
    testsupport::Tone t;
    t.seconds = seconds;
    t.amplitude = amplitude;
    ASSERT_TRUE(testsupport::synth(p, t)) << p;
}

class BatchCli : public ::testing::Test {
protected:
    TempDir tmp;  // the meter's temporary folder for these runs
    ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
};

}  // namespace

TEST_F(BatchCli, GoldenReportsInAllFourFormats) {
    TempDir dir;
    const fs::path album = dir / "Golden Album";
    make_golden_album(album);
    const auto r = meter({"-t", "a", album.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    for (const char* name : {"ovra-DR2.txt", "ovra_bbcode.txt", "ovra.html", "ovra_mediawiki.txt"}) {
        ASSERT_TRUE(fs::exists(album / name)) << name << "\n" << r.err;
        EXPECT_EQ(with_version_placeholder(testsupport::read_file(album / name)),
                  testsupport::read_file(fs::path(kGoldenDir) / name))
            << name;
    }
    EXPECT_TRUE(has(r.err, album.string() + "\n\n"));
    EXPECT_TRUE(has(r.err, "\n" + std::string(60, '-') + " \n> Scan Dir: " + album.string() + " \n\n"));
    EXPECT_TRUE(has(r.err, "DR = 2\n\n- The full result has been written in the files:  ovra_bbcode.txt  ovra-DR2.txt "
                           " ovra.html  ovra_mediawiki.txt \n- located in the directory: \n" +
                               album.string() + "\n\nSuccess!\nElapsed time: "));
    EXPECT_TRUE(has(r.err, " sec\n"));
}

TEST_F(BatchCli, TablesValueSelectsFilesInFixedOrder) {
    TempDir dir;
    tone(dir / "a.flac");
    struct Case { const char* t; std::vector<std::string> names; };
    const Case cases[] = {
        {"ht", {"ovra-DR0.txt", "ovra.html"}},
        {"tbw", {"ovra_bbcode.txt", "ovra-DR0.txt", "ovra_mediawiki.txt"}},
        {"h", {"ovra.html"}},
    };
    for (const Case& c : cases) {
        for (const char* n : {"ovra-DR0.txt", "ovra_bbcode.txt", "ovra.html", "ovra_mediawiki.txt"}) fs::remove(dir / n);
        const auto r = meter({"-t", c.t, dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        std::string listed;
        for (const auto& n : c.names) {
            EXPECT_TRUE(fs::exists(dir / n)) << c.t << " " << n;
            listed += " " + n + " ";
        }
        EXPECT_TRUE(has(r.err, "written in the files: " + listed + "\n")) << c.t << "\n" << r.err;
    }
    EXPECT_EQ(meter({"-t", "hb", dir.path().string()}).exit_code, 2);
}

TEST_F(BatchCli, PrintToStdOutUsesCompatibleTitleAndNoOutputWritesNothing) {
    TempDir dir;
    make_golden_album(dir / "Golden Album");
    const auto r = meter({"-p", "-n", "-d", (dir / "Golden Album").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "\n Analyzed: Golden Album /  Artist: The Testers\n"));
    EXPECT_TRUE(has(r.err, "DR = 2\n"));
    EXPECT_FALSE(has(r.err, "written in the files"));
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
    const auto r = meter({"-b", (dir / "Golden Album").string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string text = testsupport::read_file(dir / "Golden Album" / "ovra-DR2.txt");
    EXPECT_TRUE(has(text, " Analyzed folder:  Golden Album\n"));
    EXPECT_TRUE(has(text, " DR\tPeak\tRMS\tDuration\tFile name\t\n"));
    EXPECT_TRUE(has(text, "\t 0:07\t 01 Opening.wav\t\n"));
    EXPECT_TRUE(has(text, "\nOfficial DR value:  DR2\n"));
}

TEST_F(BatchCli, TreeWithAppendSharesFilesAndSkipPassesOverDoneFolders) {
    TempDir dir;
    const fs::path root = dir / "Tree";
    tone(root / "Disc 'one' [1]" / "a.flac", 0.5);
    tone(root / "Dísc two" / "b.flac", 0.5);
    fs::create_directories(root / "empty");
    const auto r = meter({"-r", "-a", "-t", "a", root.string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string bb = testsupport::read_file(root / "ovra_bbcode.txt");
    EXPECT_TRUE(has(bb, "Disc 'one' [1]") && has(bb, "Dísc two"));
    EXPECT_EQ(std::count(bb.begin(), bb.end(), '\n') % 2, 0);
    const std::string text = testsupport::read_file(root / "ovra-DR0.txt");
    std::size_t tables = 0;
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
    fs::permissions(dir.path(), fs::perms::owner_read | fs::perms::owner_exec);
    const auto r = meter({dir.path().string()});
    fs::permissions(dir.path(), fs::perms::owner_all);
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const std::string rule = std::string(63, '-') + " \n";
    EXPECT_TRUE(has(r.err, rule + "- ATTENTION !\n- You do not have the write permission for the directory: " +
                               dir.path().string() + " \n- The result files will be written in the tmp dir: " +
                               tmp.path().string() + " \n" + rule));
    EXPECT_TRUE(fs::exists(tmp / "ovra-DR0.txt"));
}

TEST_F(BatchCli, UnwritableReportFileIsReportedAndTheOthersAreWritten) {
    TempDir dir;
    tone(dir / "a.flac");
    fs::create_directory(dir / "ovra.html");  // cannot be opened as a file
    const auto r = meter({"-t", "a", dir.path().string()});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "File opening error [" + (dir / "ovra.html").string() + "]: "));
    for (const char* n : {"ovra_bbcode.txt", "ovra-DR0.txt", "ovra_mediawiki.txt"}) EXPECT_TRUE(fs::is_regular_file(dir / n)) << n;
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
    const std::string list = "one/x y.flac  \n\n" + (dir / "two" / "z.mp3").string() + "\n   \nmissing.flac\nfake.flac\nnotes.txt\nbroken.flac\n";
    testsupport::write_file(dir / "list.txt", list);
    const fs::path out = dir / "reports";
    fs::create_directories(out);

    const auto r = meter({"--files_list", "-o", out.string(), "list.txt"}, dir.path().string());
    ASSERT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "x y.flac: \t DR "));
    EXPECT_TRUE(has(r.err, "z.mp3: \t DR "));
    for (const char* bad : {"missing.flac", "fake.flac", "broken.flac"})
        EXPECT_TRUE(has(r.err, "- fail - " + (dir / bad).string() + "\n")) << bad << "\n" << r.err;
    EXPECT_TRUE(has(testsupport::read_file(out / "ovra-DR0.txt"), "Number of files:    2\n"));

    // The same list on standard input; without -o the reports go to the temporary folder.
    const auto s = meter({"--files_list"}, dir.path().string(), list);
    ASSERT_EQ(s.exit_code, 0) << s.err;
    EXPECT_TRUE(has(s.err, "- located in the directory: \n" + tmp.path().string() + "\n"));
    EXPECT_TRUE(fs::exists(tmp / "ovra-DR0.txt"));

    // With -a the report folder is the path, here the list file: the reports
    // cannot go there and take the temporary folder instead.
    fs::remove(tmp / "ovra-DR0.txt");
    const auto a = meter({"--files_list", "-a", "list.txt"}, dir.path().string());
    ASSERT_EQ(a.exit_code, 0) << a.err;
    EXPECT_TRUE(has(a.err, "- ATTENTION !\n- You do not have the write permission for the directory: " +
                               (dir / "list.txt").string() + " \n"));
    EXPECT_FALSE(has(a.err, "File opening error"));
    EXPECT_TRUE(fs::exists(tmp / "ovra-DR0.txt"));
}

TEST_F(BatchCli, NothingFoundGivesUsageAndDatabaseNews) {
    TempDir dir;
    testsupport::write_file(dir / "cover.jpg", "jpeg");
    const auto r = meter({dir.path().string()});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_TRUE(has(r.err, "No audio files found\n\n Usage: redudedid [options] path_name \n\nfor more details type \nredudedid --help\n\n"));
    EXPECT_TRUE(has(r.err, " \n News ... News ... News ... News ... News  !!! \n Now there is the possibility to store all results in a database\n"
                           " If you want to enable this database execute the command:\n  > redudedid --enable_database \n for more details visit: "));
    EXPECT_FALSE(has(r.err, "Success!"));
}

TEST_F(BatchCli, TagWritesDrAndStopsAtUnsupportedType) {
    TempDir dir;
    tone(dir / "a.flac", 0.5);
    tone(dir / "c.mp3", 0.5);
    {
        const auto r = meter({"--tag", "-n", dir.path().string()});
        ASSERT_EQ(r.exit_code, 0) << r.err;
        EXPECT_EQ(redudedid::read_dr_tag(dir / "a.flac", ".flac"), std::vector<std::string>{"0"});
        EXPECT_EQ(redudedid::read_dr_tag(dir / "c.mp3", ".mp3"), std::vector<std::string>{"0"});
    }
    TempDir mixed;
    tone(mixed / "a.flac");
    tone(mixed / "b.wav");
    tone(mixed / "c.mp3");
    const auto r = meter({"--tag", "-n", mixed.path().string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "Error: Tagging .wav files not supported \n")) << r.err;
    EXPECT_EQ(redudedid::read_dr_tag(mixed / "a.flac", ".flac"), std::vector<std::string>{"0"});
    EXPECT_TRUE(redudedid::read_dr_tag(mixed / "c.mp3", ".mp3").empty());
}

TEST_F(BatchCli, TagFollowsTheFilesOfAList) {
    TempDir dir;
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
    EXPECT_EQ(r.err, "Error: Tagging .wav files not supported \n");
    const auto q = meter({"--quiet", "-1", dir.path().string()});
    EXPECT_EQ(q.exit_code, 0);
    EXPECT_EQ(q.err, "");
    EXPECT_TRUE(fs::exists(dir / "ovra-DR0.txt"));
}
