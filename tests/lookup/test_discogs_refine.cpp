// The Discogs refinement of one record against a fake Discogs. The cases
// differ only by data: the file's path, its tags, the record before, what
// Discogs answers, and what the record and its markers hold afterwards.
#include <gtest/gtest.h>

#include <cctype>

#include "lookup/services/discogs/discogs_client.h"
#include "lookup/pipeline/discogs_refine.h"
#include "lookup/services/discogs/discogs_search.h"
#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace {

using Params = fakes::FakeDiscogs::Params;
using Text = std::optional<std::string>;

// The case table fills these fields by position, and they share one type, so swapping two of them
// would still compile and quietly move values: {{}, {}, "Company", {}, {}, {}, "OLD-1"} sets the
// label and the catalogue number. Fields left off the end stay absent.
struct Before {
    Text artist{}, album{}, label{}, country{}, year{}, media{}, catno{};
};
// Also filled by position: {"NONE", "4988005", {}} is a catalogue tag, a barcode and no label.
struct Tags {
    Text catalog{}, barcode{}, label{};
};
// The order differs from Before: here the medium comes first and the artist and album are missing,
// since the test does not compare them afterwards. An absent field is an expectation too: the
// record must hold no value there.
struct After {
    Text media{}, label{}, catno{}, country{}, year{};
    std::optional<bool> matched{};  // absent: the refinement left no markers
    Text id{};
};
struct Case {
    std::string name;
    std::string path;
    Tags tags;
    Before before;
    // A search that is not listed counts as one that found nothing. The case repeated without the
    // label relies on this: its first search, catno with label, has no entry, so the second, catno
    // alone, is the one that hits.
    std::vector<std::pair<Params, std::string>> searches;  // parameters, results list
    // Release number and reply body. A number that a search returns but this list lacks, such as
    // 999, stands for a release that cannot be fetched.
    std::vector<std::pair<std::string, std::string>> releases;
    After after;
    std::vector<Params> asked;  // the searches made, in order (empty: not checked)
};

// Readable case names in failure messages.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A release of the given first format, labels and extra members.
std::string release(int id, const std::string& format, const std::string& labels = "[]",
                    const std::string& extra = "") {
    // The format goes inside brackets added here, while the labels must come as a whole JSON array
    // and the extra members bare, without braces. The comma is added just for non-empty extras, or
    // the JSON would be broken. Release 106 with format {"name": "CD"} becomes {"id": 106,
    // "formats": [{"name": "CD"}], "labels": []}.
    return R"({"id": )" + std::to_string(id) + R"(, "formats": [)" + format + R"(], "labels": )" + labels +
           (extra.empty() ? "" : ", " + extra) + "}";
}

const std::vector<Case>& cases() {
    // Each entry reads: name, path, tags, record before, searches, releases, record after,
    // searches asked. Take the DSF that stays an SACD: the search with format SACD has no entry
    // and finds nothing, so artist and title are asked without a format and give 105. That release
    // says CD, but the file is a DSF, so the medium ends as "SACD", while the year 2003 is still
    // taken over. In the CD fallback case release 108 is found, yet its label and number are not
    // taken and the marker is false.
    static const std::vector<Case> all{
        {"catalogue number hit, special format with MQA notes",
         "/m/Artist - Blue Hours [UICY-1234] SHM-CD/01.flac",
         {"UICY-1234", {}, "Universal"},
         {"Artist", "Blue Hours", {}, "JP", "2001", "CD", {}},
         {{{{"catno", "UICY-1234"}, {"label", "Universal"}}, R"([{"id": 100}])"}},
         {{"100", release(100, R"({"name": "CD", "descriptions": ["Album", "Reissue", "SHM-CD"]})",
                          R"([{"name": "Universal Music", "catno": "UICY-1234"}])",
                          R"("country": "Japan", "year": 2015, "notes": "Mastered in MQA.")")}},
         {"SHM-CD (MQA)", "Universal Music", "UICY-1234", "Japan", "2015", true, "100"},
         {{{"catno", "UICY-1234"}, {"label", "Universal"}}}},
        {"catalogue search repeated without the label",
         "/m/Plain/01.flac",
         {"WPCR-80", {}, "Warner"},
         {},
         {{{{"catno", "WPCR-80"}}, R"([{"id": 101}])"}},
         {{"101", release(101, R"({"name": "CD", "descriptions": ["Album", "Remastered"]})")}},
         {"CD, Remastered", {}, {}, {}, {}, true, "101"},
         {{{"catno", "WPCR-80"}, {"label", "Warner"}}, {{"catno", "WPCR-80"}}}},
        {"a catalogue number [none] gives way to the folder's",
         "/m/Artist - Album [SICP-555]/01.flac",
         {"[none]", {}, {}},
         {},
         {{{{"catno", "SICP-555"}}, R"([{"id": 102}])"}},
         {{"102", release(102, R"({"name": "Vinyl", "descriptions": ["LP", "Album"]})",
                          R"([{"name": "Sony", "catno": "SICP-555"}])", R"("year": "1999")")}},
         {"Vinyl, LP", "Sony", "SICP-555", {}, "1999", true, "102"},
         {{{"catno", "SICP-555"}}}},
        {"barcode after a catalogue number that finds nothing",
         "/m/Plain/01.flac",
         {"NONE", "4988005", {}},
         {},
         {{{{"barcode", "4988005"}}, R"([{"id": 103}])"}},
         // MQA only in the format's free text is no MQA mark
         {{"103", release(103, R"({"name": "CD", "descriptions": ["Album", "UHQCD"], "text": "MQA"})")}},
         {"UHQCD", {}, {}, {}, {}, true, "103"},
         {{{"barcode", "4988005"}}}},
        {"artist and album, then the subtitle",
         "/m/Plain/01.flac",
         {},
         {"Artist", "Artist - Album: Subtitle"},
         {{{{"artist", "Artist"}, {"release_title", "Subtitle"}, {"format", "CD"}}, R"([{"id": 104}])"}},
         {{"104", release(104, R"({"name": "CD", "descriptions": ["Album"]})", "[]", R"("notes": "MQA encoded")")}},
         {"MQA-CD", {}, {}, {}, {}, true, "104"},
         {{{"artist", "Artist"}, {"release_title", "Album: Subtitle"}, {"format", "CD"}},
          {{"artist", "Artist"}, {"release_title", "Subtitle"}, {"format", "CD"}}}},
        {"a DSF whose Discogs release is a CD stays an SACD",
         "/m/Artist - Album/01.dsf",
         {},
         {"Artist", "Album", {}, {}, {}, "CD"},
         {{{{"artist", "Artist"}, {"release_title", "Album"}}, R"([{"id": 105}])"}},
         {{"105", release(105, R"({"name": "CD", "descriptions": ["Album"]})", "[]", R"("year": 2003)")}},
         {"SACD", {}, {}, {}, "2003", true, "105"},
         {{{"artist", "Artist"}, {"release_title", "Album"}, {"format", "SACD"}},
          {{"artist", "Artist"}, {"release_title", "Album"}}}},  // the SACD check hits the cache
        {"a DSF whose CD release gives way to the SACD one",
         "/m/Album (SHM-SACD)/01.dsf",
         {},
         {"Artist", "Album"},
         {{{{"artist", "Artist"}, {"release_title", "Album"}, {"format", "SHM-SACD"}}, R"([{"id": 106}])"},
          {{{"artist", "Artist"}, {"release_title", "Album"}, {"format", "SACD"}}, R"([{"id": 107}])"}},
         {{"106", release(106, R"({"name": "CD"})")},
          {"107", release(107, R"({"name": "SACD", "descriptions": ["Hybrid", "SHM-SACD"]})")}},
         {"SHM-SACD", {}, {}, {}, {}, true, "107"},
         {}},
        {"nothing found for a FLAC in a special-format folder",
         "/m/Album PLATINUM SHM-CD (Germany)/01.flac",
         {"X-1", {}, {}},
         {"Artist", "Album", {}, "JP"},
         {},
         {},
         {"SHM-CD", {}, "X-1", "Germany", {}, false, {}},
         {}},
        {"nothing found for a DSF",
         "/m/Plain/01.dsf",
         {},
         {{}, {}, {}, {}, {}, "Hybrid SACD"},
         {},
         {},
         {"SACD", {}, {}, {}, {}, false, {}},
         {}},
        {"found only by the CD fallback",
         "/m/Album XRCD24/01.flac",
         {},
         {"Artist", "Album", {}, "US"},
         {{{{"artist", "Artist"}, {"release_title", "Album"}, {"format", "CD"}}, R"([{"id": 108}])"}},
         {{"108", release(108, R"({"name": "CD"})", R"([{"name": "JVC", "catno": "VICJ-1"}])")}},
         {"XRCD24", {}, {}, "US", {}, false, {}},
         {{{"artist", "Artist"}, {"release_title", "Album"}, {"format", "XRCD24"}},
          {{"artist", "Artist"}, {"release_title", "Album"}, {"format", "CD"}}}},
        {"the audiophile label among two, and the catalogue prefix's label",
         "/m/Plain/01.flac",
         {"UDSACD 2045", {}, "Nobody"},
         {},
         {{{{"catno", "UDSACD 2045"}, {"label", "Nobody"}}, R"([{"id": 109}])"}},
         {{"109", release(109, R"({"name": "SACD"})",
                          R"([{"name": "Sony", "catno": "SRCS-1"}, {"name": "MFSL", "catno": "UDSACD 2045"}])")}},
         {"SACD", "Mobile Fidelity", "UDSACD 2045", {}, {}, true, "109"},
         {}},
        {"the label entry that matches the record's label",
         "/m/Plain/01.flac",
         {"ESSD-90", {}, {}},
         {{}, {}, "Company", {}, {}, {}, "OLD-1"},
         {{{{"catno", "ESSD-90"}, {"label", "Company"}}, R"([{"id": 110}])"}},
         {{"110", release(110, R"({"name": "SACD", "descriptions": ["Hybrid"]})",
                          R"([{"name": "Esoteric", "catno": "none"}, {"name": "Esoteric Company", "catno": "[None]"}])",
                          R"("notes": "UHQCD and MQA")")}},
         {"UHQCD (MQA)", "Esoteric Company", "OLD-1", {}, {}, true, "110"},
         {}},
        {"the result of our country and year wins",
         "/m/Plain/01.flac",
         {"C-5", {}, {}},
         {{}, {}, {}, "Japan", "1987"},
         {{{{"catno", "C-5"}}, R"([{"id": 111, "country": "Taiwan", "format": ["CD", "Unofficial Release"]},
                                   {"id": 112, "country": "Europe", "year": "1987"},
                                   {"id": 113, "country": "japan", "year": 1987}])"}},
         {{"113", release(113, R"({"name": "CD", "descriptions": ["Album"]})", "[]", R"("country": "Japan")")}},
         {"CD", {}, {}, "Japan", "1987", true, "113"},
         {}},
        {"replies of the wrong shape",
         "/m/Plain/01.flac",
         {"W-1", {}, {}},
         {{}, {}, "Label", "JP", "1990", "CD"},
         {{{{"catno", "W-1"}}, R"([{"id": "114", "format": "CD", "year": [1]}])"}},
         {{"114", R"({"id": 114, "year": "soon", "formats": {"name": "Vinyl"}, "labels": null, "notes": 5})"}},
         {"CD", "Label", {}, "JP", "1990", true, "114"},
         {}},
        {"a candidate whose release cannot be fetched leaves no markers",
         "/m/Album (Germany)/01.flac",
         {"G-1", {}, {}},
         {{}, {}, {}, "DE", {}, "CD"},
         {{{{"catno", "G-1"}}, R"([{"id": 999}])"}},
         {},
         {"CD", {}, {}, "DE", {}, {}, {}},
         {}},
        {"a candidate without a number leaves no markers",
         "/m/Plain/01.flac",
         {"N-1", {}, {}},
         {},
         {{{{"catno", "N-1"}}, R"([{"title": "no id"}])"}},
         {},
         {{}, {}, {}, {}, {}, {}, {}},
         {}},
    };
    return all;
}

class DiscogsRefine : public ::testing::TestWithParam<Case> {
protected:
    // Search replies are cached beyond one refinement, and cases share searches: artist, title and
    // format SACD finds nothing in one DSF case and 107 in the next. Without clearing, a case
    // could get its neighbour's answer, and the list of requests would depend on the order of the
    // tests.
    void SetUp() override { lookup::clear_discogs_cache(); }
    // Declared first because the two members below are built from it. Members are destroyed in
    // reverse order, so the server also outlives both.
    fakes::FakeServer server;
    // Points the client at the fake server, so it has to be in place before the refinement runs.
    testsupport::ScopedEnv url{"PELLORA_DISCOGS_URL", server.url()};
    fakes::FakeDiscogs discogs{server};
};

TEST_P(DiscogsRefine, RefinesTheRecord) {
    const Case& c = GetParam();
    // The fake must know its answers before the refinement starts, as the requests are made during
    // that call.
    for (const auto& [params, results] : c.searches) discogs.search(params, results);
    for (const auto& [id, body] : c.releases) discogs.release(id, body);
    lookup::LookupResult record;
    record.artist = c.before.artist;
    record.album = c.before.album;
    record.label = c.before.label;
    record.country = c.before.country;
    record.year = c.before.year;
    record.media = c.before.media;
    record.catno = c.before.catno;
    lookup::TagRecord tags;
    tags.catalog = c.tags.catalog;
    tags.barcode = c.tags.barcode;
    tags.label = c.tags.label;

    // The refinement works through this wrapper but its changes land in the record it was made
    // from, which is why the checks below read the medium, label and the rest from record and just
    // the markers from refined. The record therefore has to outlive the wrapper.
    lookup::DiscogsRecord refined = lookup::discogs_record(record);
    // The path is plain text to the refinement: no such file is created here. Its extension and
    // its folder name, for instance "[SICP-555]" or "(Germany)", are input like the tags.
    lookup::discogs_refine(refined, tags, c.path);

    EXPECT_EQ(record.media, c.after.media);
    EXPECT_EQ(record.label, c.after.label);
    EXPECT_EQ(record.catno, c.after.catno);
    EXPECT_EQ(record.country, c.after.country);
    EXPECT_EQ(record.year, c.after.year);
    // Compared as optionals, so an absent marker and false are different results: absent when a
    // candidate turned up but could not be used, false when the search ended without a match.
    EXPECT_EQ(refined._discogs_matched, c.after.matched);
    EXPECT_EQ(refined._discogs_id, c.after.id);
    // Because an empty list switches the check off, a case cannot state here that no search was
    // made. The test of an alternative release counts the requests for that.
    if (!c.asked.empty()) {
        std::vector<Params> asked;
        for (const auto& r : server.requests_to("/database/search")) {
            // A copy keyed by name, so the order of parameters in the query does not matter.
            // Looking up a missing key yields an empty string, which then fails the comparison.
            Params p(r.params.begin(), r.params.end());
            EXPECT_EQ(p["type"], "release");
            EXPECT_EQ(p["per_page"], "5");
            // These two are the same for every search, so they are checked once above and dropped,
            // leaving the table to list what varies.
            p.erase("type");
            p.erase("per_page");
            asked.push_back(p);
        }
        // Order and number both count. A repeated request would show as an extra entry, which is
        // how the DSF case proves that its second SACD search came from the cache: two requests,
        // not three.
        EXPECT_EQ(asked, c.asked);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// "number [none] gives" becomes "number__none__gives". Two case names that differ just in
// punctuation would collide.
INSTANTIATE_TEST_SUITE_P(Cases, DiscogsRefine, ::testing::ValuesIn(cases()), [](const auto& info) {
    std::string name;
    // The cast matters because isalnum is undefined for negative values, which a plain char can
    // hold.
    for (char ch : info.param.name) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
});

class DiscogsRefineFailure : public ::testing::Test {
protected:
    // Same setup as the table's fixture, for tests that need a reply or a kind of record the table
    // cannot express.
    void SetUp() override { lookup::clear_discogs_cache(); }
    fakes::FakeServer server;
    testsupport::ScopedEnv url{"PELLORA_DISCOGS_URL", server.url()};
    fakes::FakeDiscogs discogs{server};
};

TEST_F(DiscogsRefineFailure, ASearchReplyThatIsNotJsonEndsTheRefinement) {
    // Sends the text as the whole reply body, where the table's searches supply just a results
    // list.
    discogs.search_body({{"catno", "X-9"}}, "<html>busy</html>");
    lookup::LookupResult record;
    record.media = "CD";
    lookup::TagRecord tags;
    tags.catalog = "X-9";
    lookup::DiscogsRecord refined = lookup::discogs_record(record);
    const auto failure = lookup::discogs_refine(refined, tags, "/m/Album (Germany)/01.dsf");
    // Must stop the test when there is no failure, since the next line dereferences it.
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, lookup::FailureKind::unreadable);
    // Nothing after the unreadable reply, not even the rules for a search
    // that found nothing (a DSD file's medium would become "SACD").
    EXPECT_EQ(server.count("/database/search"), 1u);
    EXPECT_EQ(record.media, "CD");
    // Tests whether the marker is present, not its value: a marker holding false would fail here
    // as well.
    EXPECT_FALSE(refined._discogs_matched);
}

// The album name is given but neither a catalogue number nor a barcode, so no request goes out.
// The refinement still finishes normally and records false, unlike the unreadable reply above,
// which leaves no marker.
TEST_F(DiscogsRefineFailure, AnAlternativeIsSearchedOnlyByItsNumbers) {
    lookup::AlternativeRelease alt;
    alt.album = "Album";
    lookup::TagRecord tags;
    lookup::DiscogsRecord refined = lookup::discogs_record(alt);
    lookup::discogs_refine(refined, tags, "/m/Plain/01.flac");
    EXPECT_EQ(server.count("/database/search"), 0u);
    EXPECT_EQ(refined._discogs_matched, false);
}

TEST(DiscogsAlbumVariants, LeadingArtistAndSubtitle) {
    using V = std::vector<std::string>;
    // The leading "Artist - " is cut first, then the text after ": " is added as a second variant.
    // The order is the order of the searches, fuller title first.
    EXPECT_EQ(lookup::album_variants("Artist", "Artist - Album: Subtitle"), (V{"Album: Subtitle", "Subtitle"}));
    // The artist prefix is matched with its case, so a lower-case spelling stays in the title.
    EXPECT_EQ(lookup::album_variants("Artist", "artist - Album"), (V{"artist - Album"}));
    // Empty variants are returned rather than filtered out: an album named like its artist leaves
    // nothing, and so does the part after the colon in "Live: ".
    EXPECT_EQ(lookup::album_variants("Artist", "Artist"), (V{""}));
    EXPECT_EQ(lookup::album_variants("A", "Live: "), (V{"Live: ", ""}));
}

}  // namespace
