// Report files when the disk is full, when they must go to the temporary
// folder, and when tags carry the markup of the report formats.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/redudedid/meter_cli.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

namespace {

using metertest::has;
using metertest::meter_args;

std::size_t count(const std::string& text, const std::string& piece) {
    std::size_t n = 0;
    for (std::size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++n;
    return n;
}

// A tone with the tags given as "key=value".
void tone(const fs::path& p, const std::vector<std::string>& metadata = {}) {
    std::vector<std::string> extra;
    for (const std::string& m : metadata) extra.insert(extra.end(), {"-metadata", m});
    metertest::tone_file(p, extra);
}

std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

class Reports : public ::testing::Test {
protected:
    TempDir dir;
    TempDir tmp;  // the meter's temporary folder
    ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
};

}  // namespace

// A report rewritten on a full disk: the old report stays as it was, no
// half-written file is left, and the run fails.
TEST_F(Reports, FullDiskKeepsTheOldReportAndFailsTheRun) {
    tone(dir / "a.flac");
    const std::string old = "the report of an earlier run\n";
    for (const char* name : {"ovra-DR0.txt", "ovra.html"}) testsupport::write_file(dir / name, old);

    const auto r = testsupport::run_with_file_size_limit(meter_args({"-t", "ht", dir.path().string()}), 300);
    EXPECT_EQ(r.exit_code, 1) << r.err;
    EXPECT_FALSE(has(r.err, "Success!")) << r.err;
    EXPECT_TRUE(has(r.err, "File opening error [" + (dir / "ovra-DR0.txt").string() + "]: File too large")) << r.err;
    EXPECT_TRUE(has(r.err, "Done with errors: 2 report files could not be written")) << r.err;
    for (const char* name : {"ovra-DR0.txt", "ovra.html"}) EXPECT_EQ(testsupport::read_file(dir / name), old) << name;
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"a.flac", "ovra-DR0.txt", "ovra.html"}));

    // Appending (-a) on a full disk keeps the old report too.
    const auto a = testsupport::run_with_file_size_limit(meter_args({"-a", "-t", "t", dir.path().string()}), 300);
    EXPECT_EQ(a.exit_code, 1) << a.err;
    EXPECT_EQ(testsupport::read_file(dir / "ovra-DR0.txt"), old);

    const auto ok = testsupport::run(meter_args({"-a", "-t", "t", dir.path().string()}));
    EXPECT_EQ(ok.exit_code, 0) << ok.err;
    const std::string appended = testsupport::read_file(dir / "ovra-DR0.txt");
    EXPECT_EQ(appended.rfind(old, 0), 0u);
    EXPECT_TRUE(has(appended, "Official DR value:  DR0"));
}

// Reports that cannot go beside the album go to a folder made for the run,
// the user's alone: links planted in the temporary folder under the report
// names lead nowhere.
TEST_F(Reports, FallbackReportsNeverFollowPlantedLinks) {
    tone(dir / "a.flac");
    const fs::path victim = dir / "victim.txt";
    testsupport::write_file(victim, "precious\n");
    for (const char* name : {"ovra-DR0.txt", "ovra_bbcode.txt", "ovra.html", "ovra_mediawiki.txt"})
        fs::create_symlink(victim, tmp / name);

    // A files list without -o writes its reports in the temporary folder.
    const auto r = testsupport::run(meter_args({"--files_list", "-t", "a"}), (dir / "a.flac").string() + "\n");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_EQ(testsupport::read_file(victim), "precious\n");
    fs::path folder;
    for (const auto& e : fs::directory_iterator(tmp.path()))
        if (e.is_directory() && e.path().filename().string().rfind("redudedid-", 0) == 0) folder = e.path();
    ASSERT_FALSE(folder.empty()) << r.err;
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700);
    EXPECT_EQ(names_in(folder), (std::vector<std::string>{"ovra-DR0.txt", "ovra.html", "ovra_bbcode.txt",
                                                           "ovra_mediawiki.txt"}));
    EXPECT_TRUE(has(r.err, "- located in the directory: \n" + folder.string() + "\n")) << r.err;
}

// Tags written to attack each report format: every report of the hostile
// album has the rows, cells and lines of the same album with plain tags,
// and no link, tag or behaviour switch of its own.
TEST_F(Reports, MarkupAndLineBreaksFromTagsStayInert) {
    const std::vector<std::string> hostile = {
        "artist=Tab\tin\tname",
        "album=__NOTOC__ http://evil.example mailto:a@b ISBN 0123456789 \x1b[2J",
    };
    const std::vector<std::string> plain = {"artist=Tab in name", "album=An album"};
    const auto with_title = [](std::vector<std::string> tags, const std::string& title) {
        tags.push_back("title=" + title);
        return tags;
    };
    // The second file has no title: its name fills the title cell.
    tone(dir / "hostile" / "01.flac", with_title(hostile, "x[/td][/tr][/table][url=http://evil.example]y[/url] [b]z"));
    tone(dir / "hostile" / "two\nlines\r\there.flac", hostile);
    tone(dir / "plain" / "01.flac", with_title(plain, "x y z"));
    tone(dir / "plain" / "02.flac", plain);
    for (const char* album : {"hostile", "plain"}) {
        const auto r = testsupport::run(meter_args({"-t", "a", (dir / album).string()}));
        ASSERT_EQ(r.exit_code, 0) << r.err;
    }
    const auto report = [&](const char* album, const char* name) { return testsupport::read_file(dir / album / name); };
    // Outside nowiki, the wiki report must hold none of the hostile text.
    const auto outside_nowiki = [](std::string text) {
        for (std::size_t b; (b = text.find("<nowiki>")) != std::string::npos;)
            text.erase(b, text.find("</nowiki>", b) + 9 - b);
        return text;
    };
    const std::map<std::string, std::vector<std::string>> structure = {
        {"ovra-DR0.txt", {"\n", "\t"}},
        {"ovra_bbcode.txt", {"\n", "[tr]", "[/tr]", "[td", "[/td]", "[table]", "[/table]", "[url", "[b]"}},
        {"ovra.html", {"\n", "<tr>", "<td>", "</td>", "<table>", "</table>"}},
        {"ovra_mediawiki.txt", {"\n", "|-", "||", "{|", "|}"}},
    };
    for (const auto& [name, pieces] : structure) {
        const std::string h = report("hostile", name.c_str());
        const std::string p = report("plain", name.c_str());
        for (const std::string& piece : pieces) EXPECT_EQ(count(h, piece), count(p, piece)) << name << ": " << piece << "\n" << h;
        EXPECT_FALSE(has(h, "\x1b")) << name;
        EXPECT_FALSE(has(h, "\r")) << name;
    }
    const std::string wiki = outside_nowiki(report("hostile", "ovra_mediawiki.txt"));
    for (const char* piece : {"__NOTOC__", "http://", "mailto:", "ISBN", "[["})
        EXPECT_FALSE(has(wiki, piece)) << piece << "\n" << wiki;
    // The texts themselves are still there to read.
    EXPECT_TRUE(has(report("hostile", "ovra_bbcode.txt"), "x[\u200B/td][\u200B/tr][\u200B/table][\u200Burl=http://evil.example]y"));
    EXPECT_TRUE(has(report("hostile", "ovra-DR0.txt"), "Tab in name"));
    EXPECT_TRUE(has(report("hostile", "ovra-DR0.txt"), "two lines  here.flac"));
}
