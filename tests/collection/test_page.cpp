// The HTML page in a real browser: Debian's chromium, headless, loads it
// with a sort and a filter in the address's fragment; the rows come in the
// asked order, the filter hides what it should, a folder named like markup
// shows as text, and the page's script ran without errors.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "collection/collection.h"
#include "collection/verdict/album_verdict.h"
#include "common/pattern.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace collection;

AlbumRow album(const std::string& folder, int dr, const std::string& verdict, bool reviewed = false) {
    AlbumRow a;
    a.folder = folder;
    a.artist = "Artista " + fs::path(folder).filename().string();
    a.album = "Álbum";
    TrackRow t;
    t.artist = a.artist;  // the album's tags come from its tracks
    t.album = a.album;
    t.dr = dr;
    t.lufs = -12.0;
    t.true_peak = -0.5;
    t.sample_rate = 96000;
    if (verdict == "lossy")
        t.lossy = true;
    else
        t.provenance = lookup::Provenance{24, 24, 40000, std::nullopt, std::nullopt, verdict, 90};
    a.tracks = {t};
    a.reviewed = reviewed;
    judge_album(a);
    return a;
}

struct Row {
    std::string folder;
    bool hidden;
};

// The table's rows in the order of the dumped page.
std::vector<Row> rows_of(const std::string& dom) {
    static const common::Pattern row(R"re(<tr ([^>]*)data-folder="([^"]*)"([^>]*)>)re");
    std::vector<Row> out;
    static const common::Pattern lt("&lt;"), gt("&gt;");
    for (const auto& m : row.find_all(dom)) {
        const std::string attributes = m.group(1) + m.group(3);
        // Browsers differ in whether they write < and > in attribute values as entities.
        const std::string folder = common::replace_all(gt, common::replace_all(lt, m.group(2), "<"), ">");
        out.push_back({folder, attributes.find("hidden") != std::string::npos});
    }
    return out;
}

class CollectionPage : public ::testing::Test {
protected:
    void SetUp() override {
        chromium_ = common::process::find_in_path("chromium");
        if (!chromium_)
            GTEST_SKIP() << "chromium is not installed (scripts/install-deps.sh installs it): the page is not tested in a browser";
        std::ofstream out(page(), std::ios::binary);
        // Written worst first, as the command line writes them.
        std::vector<AlbumRow> albums{album("/m/Lossy", 7, "lossy"), album("/m/Up", 12, "upsampled"),
                                     album("/m/<img src=x onerror=alert(1)>", 9, "padded"),
                                     album("/m/Reviewed", 5, "upsampled", true), album("/m/Clean", 14, "genuine")};
        write_html(out, albums);
    }

    fs::path page() const { return dir / "page.html"; }

    std::string dump(const std::string& fragment) {
        std::vector<std::string> argv{*chromium_,
                                      "--headless",
                                      "--disable-gpu",
                                      "--no-first-run",
                                      "--disable-background-networking",
                                      "--disable-component-update",
                                      "--disable-sync",
                                      "--user-data-dir=" + (dir / ("profile" + std::to_string(runs_++))).string(),
                                      "--dump-dom",
                                      "file://" + page().string() + fragment};
        if (::geteuid() == 0) argv.insert(argv.begin() + 1, "--no-sandbox");
        common::process::Options options;
        options.timeout = std::chrono::seconds(60);
        const auto r = common::process::run(argv, options);
        EXPECT_TRUE(r.ok()) << r.err.substr(0, 2000);
        // The script marks the body when it has run to its end, and when
        // any script error happened.
        static const common::Pattern body_tag(R"re(<body[^>]*>)re");
        const auto body = body_tag.search(r.out);
        EXPECT_TRUE(body.has_value());
        const std::string tag = body ? body->group(0) : std::string();
        EXPECT_NE(tag.find("data-ready=\"1\""), std::string::npos) << "the page's script did not finish: " << tag;
        EXPECT_EQ(tag.find("data-script-error"), std::string::npos) << tag;
        return r.out;
    }

    testsupport::TempDir dir;
    std::optional<std::string> chromium_;
    int runs_ = 0;
};

TEST_F(CollectionPage, SortsFiltersAndShowsMarkupAsText) {
    // As written: worst first, nothing hidden.
    std::string dom = dump("");
    auto rows = rows_of(dom);
    ASSERT_EQ(rows.size(), 5u) << dom.substr(0, 3000);
    EXPECT_EQ(rows[0].folder, "/m/Lossy");
    EXPECT_EQ(rows[4].folder, "/m/Clean");
    for (const Row& r : rows) EXPECT_FALSE(r.hidden) << r.folder;
    // The hostile folder is text: escaped in the cell, and no element made
    // of it (outside attribute values, no "<img" anywhere).
    EXPECT_NE(dom.find(">/m/&lt;img src=x onerror=alert(1)&gt;<"), std::string::npos);
    static const common::Pattern values(R"re("[^"]*")re");
    EXPECT_EQ(common::replace_all(values, dom, "\"\"").find("<img"), std::string::npos);

    // Sorted by DR, lowest first; only the suspicious, unreviewed albums.
    dom = dump("#sort=dr&order=asc&filter=suspicious");
    rows = rows_of(dom);
    ASSERT_EQ(rows.size(), 5u);
    std::vector<std::string> order, shown;
    for (const Row& r : rows) {
        order.push_back(r.folder);
        if (!r.hidden) shown.push_back(r.folder);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"/m/Reviewed", "/m/Lossy", "/m/<img src=x onerror=alert(1)>", "/m/Up",
                                               "/m/Clean"}));
    EXPECT_EQ(shown, (std::vector<std::string>{"/m/Lossy", "/m/<img src=x onerror=alert(1)>", "/m/Up"}));

    // A search, sorted by DR from the highest.
    dom = dump("#sort=dr&order=desc&q=artista%20up");
    rows = rows_of(dom);
    shown.clear();
    for (const Row& r : rows)
        if (!r.hidden) shown.push_back(r.folder);
    EXPECT_EQ(shown, std::vector<std::string>{"/m/Up"});
    EXPECT_EQ(rows.front().folder, "/m/Clean");
}

}  // namespace
