// Files that are not what their names say, or are damaged on purpose: FIFOs
// and folders named like tracks, tracks cut short, names with line breaks
// or a leading "-". The meter must give a clear error at once and never
// hang or crash; a report must carry outside text inertly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "common/process.h"
#include "redudedid/tables/table.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// The meter's command line with a 30 s limit (a hang shows as timed_out).
common::process::Result meter(const std::vector<std::string>& args, const std::string& cwd = {}) {
    std::vector<std::string> argv = {testsupport::bin("redudedid").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    common::process::Options o;
    o.timeout = std::chrono::seconds(30);
    o.working_dir = cwd;
    return common::process::run(argv, o);
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

class HostileFiles : public ::testing::Test {
protected:
    fs::path tone(const std::string& name, double seconds = 1.0) {
        testsupport::Tone t;
        t.seconds = seconds;
        const fs::path p = dir / name;
        fs::create_directories(p.parent_path());
        EXPECT_TRUE(testsupport::synth(p, t)) << p;
        return p;
    }
    testsupport::TempDir dir;  // made before TMPDIR changes, so not inside tmp
    testsupport::TempDir tmp;
    testsupport::ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
};

TEST_F(HostileFiles, FifosAndFoldersNamedLikeTracksFailAtOnce) {
    ASSERT_EQ(::mkfifo((dir / "fifo.flac").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo((dir / "fifo.dsf").c_str(), 0600), 0);
    fs::create_directories(dir / "folder.flac");
    fs::create_symlink(dir / "fifo.flac", dir / "link.flac");
    for (const char* name : {"fifo.flac", "fifo.dsf", "folder.flac", "link.flac"}) {
        const auto t0 = Clock::now();
        const auto r = meter({"-f", (dir / name).string()});
        EXPECT_FALSE(r.timed_out) << name;
        EXPECT_EQ(r.exit_code, 1) << name;
        EXPECT_TRUE(has(r.out + r.err, "invalid audio file")) << name << ": " << r.out << r.err;
        EXPECT_LT(seconds_since(t0), 10.0) << name;
    }
    // A folder scan measures the real track and fails the others at once.
    tone("01 good.flac");
    const auto t0 = Clock::now();
    const auto r = meter({dir.path().string(), "-n"});
    EXPECT_FALSE(r.timed_out);
    EXPECT_LT(seconds_since(t0), 20.0);
    EXPECT_TRUE(has(r.out + r.err, "01 good.flac")) << r.out << r.err;
    EXPECT_TRUE(has(r.out + r.err, "- fail - ")) << r.out << r.err;
    // Nothing of the runs is left in the temporary folder.
    for (const auto& e : fs::directory_iterator(tmp.path())) ADD_FAILURE() << "left behind: " << e.path();
}

TEST_F(HostileFiles, TruncatedTracksFailCleanly) {
    const fs::path whole = tone("whole.flac", 2.0);
    const std::string bytes = testsupport::read_file(whole);
    for (size_t cut : {size_t{0}, size_t{3}, size_t{4}, size_t{8}, size_t{42}, size_t{200}, bytes.size() / 3,
                       bytes.size() - 7}) {
        const fs::path p = dir / ("cut-" + std::to_string(cut) + ".flac");
        testsupport::write_file(p, std::string_view(bytes).substr(0, cut));
        const auto r = meter({"-f", p.string()});
        EXPECT_FALSE(r.timed_out) << cut;
        EXPECT_GE(r.exit_code, 0) << cut;  // no crash
        EXPECT_EQ(r.term_signal, 0) << cut;
        if (cut < 200) {
            EXPECT_EQ(r.exit_code, 1) << cut;
        }
    }
}

TEST_F(HostileFiles, NamesWithLineBreaksAndLeadingDashesAreMeasured) {
    for (const char* name : {"-h.flac", "--help.flac", "line\nbreak.flac", "-f\n-d.flac"}) {
        const fs::path p = tone(name);
        // relative to its folder, in the form a shell user would type
        auto r = meter({"-f", "./" + std::string(name)}, dir.path().string());
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.out << r.err;
        EXPECT_TRUE(has(r.out, "DR      = ")) << name << ": " << r.out;
        r = meter({"-f", "--", name}, dir.path().string());
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.out << r.err;
        r = meter({"-f", p.string()});
        EXPECT_EQ(r.exit_code, 0) << name << ": " << r.out << r.err;
        fs::remove(p);
    }
}

// Escape sequences and line breaks in file names reach no terminal: the
// progress, result and fail lines show them as visible escapes, and no name
// can forge a line of output (the window reads the DR from those lines).
TEST_F(HostileFiles, ControlCharactersInNamesNeverReachTheTerminal) {
    const std::string names[] = {"esc\x1b]0;owned\x07\x1b[2J.flac", "two\nDR      = 99.flac", "c1\xc2\x9b" "2J.flac"};
    for (const std::string& name : names) tone("album/" + name);
    testsupport::write_file(dir / "album" / "bad\x1b[31m.flac", "no audio");
    const auto clean = [](const std::string& text) {
        for (unsigned char c : text)
            if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7f) return false;
        return text.find("\xc2\x9b") == std::string::npos;
    };
    for (const std::string& name : names) {
        const auto r = meter({"-f", (dir / "album" / name).string()});
        EXPECT_EQ(r.exit_code, 0) << r.err;
        EXPECT_TRUE(clean(r.out) && clean(r.err)) << r.out << r.err;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 5) << r.out;
        EXPECT_FALSE(has(r.out, "\nDR      = 99")) << r.out;
    }
    const auto scan = meter({"-n", (dir / "album").string()});
    EXPECT_EQ(scan.exit_code, 1) << scan.err;
    EXPECT_TRUE(clean(scan.out) && clean(scan.err)) << scan.err;
    EXPECT_TRUE(has(scan.err, "esc\\x1B]0;owned\\x07\\x1B[2J.flac: \t DR ")) << scan.err;
    EXPECT_TRUE(has(scan.err, "two\\nDR      = 99.flac: \t DR ")) << scan.err;
    EXPECT_TRUE(has(scan.err, "c1\\u009B2J.flac: \t DR ")) << scan.err;
    EXPECT_TRUE(has(scan.err, "- fail - " + (dir / "album").string() + "/bad\\x1B[31m.flac (")) << scan.err;
    EXPECT_FALSE(has(scan.err, "\nDR      = 99")) << scan.err;
}

TEST(ReportMarkup, HtmlEscapesOutsideTextAndWikiNeutralisesIt) {
    const std::string album = "</table><h1>x</h1>";
    const std::string title = "<script>alert('x')</script> & co";
    redudedid::HtmlTable html;
    html.new_table();
    html.add_title(" Album: " + html.outside_text(album));
    html.append_row({" DR12", html.outside_text(title)});
    html.end_table();
    const std::string page = html.write_table();
    EXPECT_FALSE(has(page, "<script>"));
    EXPECT_FALSE(has(page, "<h1>"));
    EXPECT_TRUE(has(page, "&lt;/table&gt;&lt;h1&gt;x&lt;/h1&gt;"));
    EXPECT_TRUE(has(page, "&lt;script&gt;alert('x')&lt;/script&gt; &amp; co"));
    EXPECT_EQ(std::count(page.begin(), page.end(), '<'), 12);  // the table's own tags only

    redudedid::MediaWikiTable wiki;
    struct Case {
        std::string in, out;
    };
    for (const auto& c : std::vector<Case>{
             {"Golden Album", "Golden Album"},
             {"01 Opening.wav", "01 Opening.wav"},
             {"[[Link]] {{tpl}}", "<nowiki>[[Link]] {{tpl}}</nowiki>"},
             {"a || b", "<nowiki>a || b</nowiki>"},
             {"Don''t", "<nowiki>Don''t</nowiki>"},
             {"x</nowiki>[[y]]", "<nowiki>x&lt;/nowiki>[[y]]</nowiki>"},
             {"line\n|-\nrow", "<nowiki>line |- row</nowiki>"},
             {"* list", "<nowiki>* list</nowiki>"},
             {"&amp;", "<nowiki>&amp;amp;</nowiki>"},
             // What the wiki links or switches by itself.
             {"see https://evil.example now", "<nowiki>see https://evil.example now</nowiki>"},
             {"__NOTOC__", "<nowiki>__NOTOC__</nowiki>"},
             {"MAILTO:x@y", "<nowiki>MAILTO:x@y</nowiki>"},
             {"ISBN 0123456789", "<nowiki>ISBN 0123456789</nowiki>"},
             {"Live: 1979", "Live: 1979"},
             {"AC/DC_live", "AC/DC_live"},
             {"tab\there", "tab here"},
         })
        EXPECT_EQ(wiki.outside_text(c.in), c.out) << c.in;
}

// Every format: control characters become blanks (a line break, return or tab
// would break its rows); BBCode's tags are broken by a zero-width space after
// "[", so a forum shows the text but runs no tag; the plain text formats
// keep the rest of the text as it is.
TEST(ReportMarkup, EachFormatNeutralisesItsOwnMarkup) {
    struct Case {
        std::string in, text, bbcode;
    };
    for (const auto& c : std::vector<Case>{
             {"Plain [Remastered] (2001)", "Plain [Remastered] (2001)", "Plain [\u200BRemastered] (2001)"},
             {"[/td][/tr][/table][url=http://x]y[/url]", "[/td][/tr][/table][url=http://x]y[/url]",
              "[\u200B/td][\u200B/tr][\u200B/table][\u200Burl=http://x]y[\u200B/url]"},
             {"[*] [2001] [ b]", "[*] [2001] [ b]", "[\u200B*] [2001] [ b]"},
             {"a\nb\r\tc\x1b[2Jd", "a b  c [2Jd", "a b  c [2Jd"},
             {"<b>", "<b>", "<b>"},
             {"ends with [", "ends with [", "ends with ["},
         }) {
        EXPECT_EQ(redudedid::TextTable().outside_text(c.in), c.text) << c.in;
        EXPECT_EQ(redudedid::ExtendedTextTable().outside_text(c.in), c.text) << c.in;
        EXPECT_EQ(redudedid::BBcodeTable().outside_text(c.in), c.bbcode) << c.in;
        EXPECT_EQ(redudedid::HtmlTable().outside_text(c.in), c.text) << c.in;  // escaped when written
    }
}

}  // namespace
