// Runs threads: the DR database's pool of detail pages.
//
// The DR database client against a fake site on 127.0.0.1: which pages it
// asks for, which rows it keeps, and how it reads the detail pages.
#include <gtest/gtest.h>

#include <chrono>

#include "lookup/services/dr_database/dr_database.h"
#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace {

using fakes::DrRow;
using lookup::PressingEntry;
using Clock = std::chrono::steady_clock;

// Runs the client against a fake site that each test fills with pages. GoogleTest builds a new
// fixture per test, so pages and recorded requests don't carry over.
class DrDatabase : public ::testing::Test {
protected:
    // The timeout belongs to the library, not to the fixture, so it outlives the test. TearDown
    // sets 10 s so that later tests in the same process don't inherit these 2 s, or the 300 ms
    // that one test sets.
    void SetUp() override { lookup::set_dr_database_timeout(std::chrono::milliseconds(2000)); }
    void TearDown() override { lookup::set_dr_database_timeout(std::chrono::milliseconds(10000)); }

    // Searches go to the root path, so the check on "/" keeps detail page requests out and leaves
    // the sequence of album texts tried.
    std::vector<std::string> searched_albums() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.path == "/") out.push_back(r.param("album"));
        return out;
    }
    static std::vector<std::string> albums(const std::vector<PressingEntry>& rows) {
        std::vector<std::string> out;
        for (const auto& r : rows) out.push_back(r.album.value_or("-") + "/" + r.year.value_or("-"));
        return out;
    }

    // Declaration order matters: site and url are both built from server, so it has to come first,
    // and it is then destroyed last.
    fakes::FakeServer server;
    fakes::FakeDrDatabase site{server};
    testsupport::ScopedEnv url{"PELLORA_DR_DATABASE_URL", server.url()};
};

TEST_F(DrDatabase, SearchSendsArtistAndAlbumToTheRoot) {
    site.search("Blue Hours", {{"Blue Hours", "/album/view/1"}});
    const auto rows = lookup::dr_database_search("The Band", "Blue Hours").value;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].url, server.url() + "/album/view/1");
    const auto requests = server.requests();
    // A single request: once the full title finds the album, no shorter title and no search by
    // artist alone follows.
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/");
    EXPECT_EQ(requests[0].param("artist"), "The Band");
    EXPECT_EQ(requests[0].param("album"), "Blue Hours");
    EXPECT_EQ(requests[0].header("User-Agent"), "Pellora/1.0");
}

TEST_F(DrDatabase, KeepsRowsOfTheSameAlbumOnceEach) {
    // Seven rows shrink to three. The second repeats the first one's link, so its different year
    // doesn't save it. Without links, album, year and DR decide: the Vinyl row repeats 2001 with
    // DR 11 and goes, while DR 12 makes a row of its own. "Blue Hours Live" has its extra word
    // outside brackets and so counts as another album. The 2015 row, whose last field is 7, is
    // left out too.
    site.search("Blue Hours", {
                                  {"Blue Hours (Japan)", "/album/view/1", "1999", "13"},
                                  {"Blue Hours [SHM-CD]", "/album/view/1", "2009"},  // same link again
                                  {"Blue Hours", "", "2001", "11"},
                                  {"Blue Hours", "", "2001", "11", "9", "12", "Vinyl"},  // same album, year, DR
                                  {"Blue Hours", "", "2001", "12"},
                                  {"Blue Hours Live", "/album/view/3"},  // another album
                                  {"Blue Hours", "/album/view/4", "2015", "9", "8", "10", "CD", 7},
                              });
    const auto rows = lookup::dr_database_search("The Band", "Blue Hours").value;
    EXPECT_EQ(albums(rows),
              (std::vector<std::string>{"Blue Hours (Japan)/1999", "Blue Hours/2001", "Blue Hours/2001"}));
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[1].dr, "11");
    // A row with an empty link stays without a URL instead of getting the bare site address, which
    // enrichment would otherwise fetch.
    EXPECT_EQ(rows[1].url, std::nullopt);
    EXPECT_EQ(rows[2].dr, "12");
}

TEST_F(DrDatabase, TriesTheShorterTitlesThenTheArtistAlone) {
    // Only the text "Name" has an answer here, so the client must first drop the brackets and then
    // the "feat." part to reach it. The 2001 in the result is the fake row's default year; the
    // 2011 in the title isn't taken for it.
    site.search("Name", {{"Name (2011 Remaster)", "/album/view/5"}});
    EXPECT_EQ(albums(lookup::dr_database_search("A", "Name (Deluxe Edition) feat. Someone").value),
              std::vector<std::string>{"Name (2011 Remaster)/2001"});
    EXPECT_EQ(searched_albums(),
              (std::vector<std::string>{"Name (Deluxe Edition) feat. Someone", "Name feat. Someone", "Name"}));

    server.clear();
    // An empty album text lists everything by the artist, so the rows still have to be filtered by
    // title: "Other" goes, and "Abc [Live]" passes for "Abc (Live)" because the kind of bracket
    // doesn't matter.
    site.search("", {{"Other"}, {"Abc [Live]", "/album/view/6"}});
    EXPECT_EQ(albums(lookup::dr_database_search("A", "Abc (Live)").value), std::vector<std::string>{"Abc [Live]/2001"});
    EXPECT_EQ(searched_albums(), (std::vector<std::string>{"Abc (Live)", "Abc", ""}));
    const auto last = server.requests().back();
    EXPECT_TRUE(last.params.count("album"));  // an empty album is still sent
}

TEST_F(DrDatabase, StopsAtTheFirstTextThatFindsTheAlbum) {
    // The bracketed parts differ, yet the row is accepted, since the titles agree outside the
    // brackets. That one hit is enough to keep the exact "Abc" of the second page from being asked
    // for.
    site.search("Abc (Live)", {{"Abc (Live at Home)", "/album/view/1"}});
    site.search("Abc", {{"Abc", "/album/view/2"}});
    EXPECT_EQ(albums(lookup::dr_database_search("A", "Abc (Live)").value), std::vector<std::string>{"Abc (Live at Home)/2001"});
    EXPECT_EQ(searched_albums(), std::vector<std::string>{"Abc (Live)"});
}

TEST_F(DrDatabase, AnAlbumWithAnEmptyBaseAsksNothing) {
    // This row waits under the search by artist alone, so a client that fell through to that
    // search would send a request. The count of 0 shows it gives up before the first one.
    site.search("", {{"ブルー"}});
    EXPECT_TRUE(lookup::dr_database_search("アーティスト", "ブルー・アワーズ").value.empty());
    EXPECT_TRUE(lookup::dr_database_search("A", "").value.empty());
    EXPECT_EQ(server.count(), 0u);
}

TEST_F(DrDatabase, FailedSearchesGiveNoRows) {
    // The error page holds a matching row on purpose: no rows may come from a body whose status is
    // 500, however well it would parse.
    site.search_page("Blue Hours", {fakes::dr_search_page({{"Blue Hours", "/album/view/1"}}), "text/html", 500});
    const auto failed = lookup::dr_database_search("A", "Blue Hours");
    EXPECT_TRUE(failed.value.empty());
    EXPECT_EQ(failed.note(), "La base de datos de DR respondió con el estado 500");
    // A failed search doesn't end the sequence. The title has no brackets to drop, so the artist
    // alone comes next.
    EXPECT_EQ(searched_albums(), (std::vector<std::string>{"Blue Hours", ""}));
    {
        // The override sits in its own block so that it covers just this fetch. A refused
        // connection has to arrive as a failure with its kind, not merely as an empty list.
        testsupport::ScopedEnv refused("PELLORA_DR_DATABASE_URL", fakes::refusing_url());
        const auto page = lookup::_dr_database_fetch("A", "Blue Hours");
        EXPECT_TRUE(page.value.empty());
        ASSERT_TRUE(page.failed());
        EXPECT_EQ(page.failure->kind, lookup::FailureKind::refused);
    }
    site.search_page("Blue Hours", {"{\"error\": \"not html\"}", "application/json"});
    EXPECT_TRUE(lookup::dr_database_search("A", "Blue Hours").value.empty());
}

TEST_F(DrDatabase, PagesInOtherCharacterSets) {
    const std::string latin1 = fakes::dr_search_page({{"Caf\xE9 Blue", "/album/view/1"}});
    site.search_page("Café Blue", {latin1, "text/html; charset=ISO-8859-1"});
    // Bytes 0x92 to 0x94 are curly quotes in windows-1252 but control characters in ISO-8859-1, so
    // the label comes out right only if the declared character set is honoured.
    site.detail_page("/album/view/1",
                     {fakes::dr_detail_page({{"Label", "\x93Sony\x92s\x94"}, {"Country", "M\xE9xico"}}),
                      "text/html; charset=windows-1252"});
    auto rows = lookup::dr_database_enrich(lookup::dr_database_search("A", "Café Blue").value).value;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].album, "Café Blue");
    EXPECT_EQ(rows[0].label, "“Sony’s”");
    EXPECT_EQ(rows[0].country, "México");

    // The lone byte 0xE9 isn't valid UTF-8, so with no character set declared the client must fall
    // back to another one for the title to match.
    site.search_page("Café Blue", {latin1, "text/html"});  // undeclared
    rows = lookup::dr_database_search("A", "Café Blue").value;
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].album, "Café Blue");
}

TEST_F(DrDatabase, APageOfAHundredThousandRowsOfAnotherAlbum) {
    std::string many;
    // All rows share one link but have different titles, so the title check has to turn down each
    // of them before the artist alone is tried.
    for (int i = 0; i < 100000; ++i) many += fakes::dr_row_html({"Other " + std::to_string(i), "/album/view/1"});
    site.search_page("Blue Hours", {"<table><tbody>" + many + "</tbody></table>"});
    EXPECT_TRUE(lookup::dr_database_search("A", "Blue Hours").value.empty());
    EXPECT_EQ(searched_albums(), (std::vector<std::string>{"Blue Hours", ""}));
}

// Builds a row such as a search returns. An empty path leaves url unset, which marks a row with
// nothing to fetch; DR and source are fixed, so rows differ by album, year and link.
PressingEntry linked(const std::string& album, const std::string& year, const std::string& path,
                     const std::string& site_url) {
    PressingEntry e;
    e.album = album;
    e.year = year;
    e.dr = "12";
    e.source = "CD";
    if (!path.empty()) e.url = site_url + path;
    return e;
}

TEST_F(DrDatabase, EnrichmentReadsEachDetailPage) {
    site.detail("/album/view/1", {{"Label", "Sony"}, {"Country", "Japan"}, {"Catalog number", "SICP-1"},
                                  {"Comment", "Mastered by Jane Doe at Some Studio."}});
    site.detail("/album/view/2", {{"Country", "US"}, {"Comment", "Original pressing"}});
    site.detail_page("/album/view/3", {"gone", "text/html", 404});
    site.detail("/album/view/4", {});  // no headings at all
    const std::vector<PressingEntry> rows{linked("A", "1999", "/album/view/1", server.url()),
                                          linked("A", "2000", "/album/view/2", server.url()),
                                          linked("A", "2001", "/album/view/3", server.url()),
                                          linked("A", "2002", "/album/view/4", server.url()),
                                          linked("A", "2003", "", server.url())};
    const auto enriched = lookup::dr_database_enrich(rows);
    // The 4 counts rows with a link, so the fifth row isn't in it. The page without headings was
    // read successfully and isn't a failure, which leaves the 404 as the 1.
    EXPECT_EQ(enriched.note(), "Sin detalles de 1 de 4 ediciones de la base de datos de DR: "
                               "La base de datos de DR respondió con el estado 404");
    const auto& out = enriched.value;
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0].label, "Sony");
    EXPECT_EQ(out[0].country, "Japan");
    EXPECT_EQ(out[0].catno, "SICP-1");
    // The name is cut out of the comment, between "Mastered by" and "at". The second page's
    // comment has no such phrase, so its engineer stays unset.
    EXPECT_EQ(out[0].engineer, "Jane Doe");
    EXPECT_EQ(out[1].label, "");  // read, but the page has no "Label"
    EXPECT_EQ(out[1].country, "US");
    EXPECT_EQ(out[1].catno, "");
    EXPECT_EQ(out[1].engineer, std::nullopt);
    // An error page, a page without headings and a row without a link all leave the fields unset.
    // An empty string is kept for a page that has headings but lacks this one.
    for (size_t i : {2u, 3u, 4u}) {
        EXPECT_EQ(out[i].label, std::nullopt) << i;
        EXPECT_EQ(out[i].country, std::nullopt) << i;
        EXPECT_EQ(out[i].catno, std::nullopt) << i;
    }
    EXPECT_EQ(server.count("/album/view/"), 4u);  // the row without a link is never fetched
}

TEST_F(DrDatabase, EnrichmentKeepsTenDistinctPressings) {
    std::vector<PressingEntry> rows;
    rows.push_back(linked("A (Japan)", "1999", "", server.url()));
    rows.push_back(linked("A (Japan)", "1999", "", server.url()));  // the same pressing
    rows.back().source = "Vinyl";
    // Thirteen rows in all. The two of 1999 merge although their sources differ, leaving twelve
    // pressings; the first ten in input order are 1999 and 2000 to 2008, so 2009 and 2010 fall
    // off.
    for (int i = 0; i < 11; ++i) rows.push_back(linked("A", std::to_string(2000 + i), "", server.url()));
    const auto out = lookup::dr_database_enrich(rows).value;
    ASSERT_EQ(out.size(), 10u);
    EXPECT_EQ(out[0].year, "1999");
    EXPECT_EQ(out[1].year, "2000");
    EXPECT_EQ(out[9].year, "2008");
    EXPECT_EQ(lookup::dr_database_enrich(rows, 3).value.size(), 3u);
    EXPECT_TRUE(lookup::dr_database_enrich({}).value.empty());
}

TEST_F(DrDatabase, SixDetailPagesAreReadAtOnce) {
    // The fake site holds its answers back until six requests are waiting, so a client that read
    // pages one by one would stall. With ten pages to read, a peak of exactly 6 also shows that
    // the pool doesn't grow past six.
    site.hold_details_until(6);
    std::vector<PressingEntry> rows;
    for (int i = 0; i < 10; ++i) {
        const std::string path = "/album/view/" + std::to_string(i);
        site.detail(path, {{"Label", "L" + std::to_string(i)}});
        rows.push_back(linked("A", std::to_string(2000 + i), path, server.url()));
    }
    const auto out = lookup::dr_database_enrich(rows).value;
    EXPECT_EQ(site.most_details_at_once(), 6);
    ASSERT_EQ(out.size(), 10u);
    // Pages read in parallel may finish in any order, so each label must still land in the row it
    // was fetched for.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(out[static_cast<size_t>(i)].label, "L" + std::to_string(i));
}

TEST_F(DrDatabase, ADetailPageThatNeverAnswersEndsAtTheTimeLimit) {
    lookup::set_dr_database_timeout(std::chrono::milliseconds(300));
    site.detail_page("/album/view/1", {"", "text/html", 200, /*hang=*/true});
    site.detail("/album/view/2", {{"Label", "Sony"}});
    const auto t0 = Clock::now();
    const auto out = lookup::dr_database_enrich(
        {linked("A", "1999", "/album/view/1", server.url()), linked("A", "2000", "/album/view/2", server.url())}).value;
    // The bound leaves room for a slow machine over the 300 ms limit, yet fails if the 10 s
    // timeout were in force. The hanging page costs its own row the details and no other.
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - t0).count(), 3.0);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].label, std::nullopt);
    EXPECT_EQ(out[1].label, "Sony");
}

}  // namespace
