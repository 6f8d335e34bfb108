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
#include "redudedid/batch/table.h"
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
         })
        EXPECT_EQ(wiki.outside_text(c.in), c.out) << c.in;
    // The plain text formats keep the text as it is.
    EXPECT_EQ(redudedid::TextTable().outside_text("<b>"), "<b>");
}

}  // namespace
