// The Discogs steps of a whole lookup, and the resolution of alternative
// releases, against fake MusicBrainz, Cover Art Archive and Discogs.
#include <algorithm>

#include "lookup/pipeline/resolve_release.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

using lookupfixture::id3_tag;
using lookupfixture::picture;
using lookupfixture::LookupTest;
using lookupfixture::tagged_flac;
using Text = std::optional<std::string>;
namespace fs = std::filesystem;

// Each test starts with a Discogs key and secret saved in the config and with a fingerprint step
// that fails, so the confidence sums below come from the tags, the catalogue number, the folder
// name, the pressing found and Discogs.
class DiscogsLookup : public LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        fingerprint_fails = true;
        set_discogs_credentials("dk", "ds");
    }
    // Reverse order of SetUp: the credentials are blanked while the base fixture is still up, so
    // that a later test does not start with a Discogs key in its config.
    void TearDown() override {
        set_discogs_credentials("", "");
        LookupTest::TearDown();
    }
    // The whole config is loaded and written back, so its other keys survive. The reload must
    // follow the save, as it is what puts the new pair into force for the next lookup.
    static void set_discogs_credentials(const std::string& key, const std::string& secret) {
        lookup::Config cfg = lookup::load_config();
        cfg["discogs_key"] = key;
        cfg["discogs_secret"] = secret;
        lookup::save_config(cfg);
        lookup::reload_config();
    }
    // A FLAC with a small embedded picture.
    fs::path covered_flac(const fs::path& path, const std::map<std::string, std::string>& tags) {
        // Made on first use and then reused: files from this helper in one test carry the same
        // picture bytes, which lets a result's cover be compared with embedded().
        const auto cover = dir / "embedded.png";
        if (!fs::exists(cover)) {
            EXPECT_TRUE(testsupport::run({"ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "color=red:s=8x8", "-frames:v",
                                          "1", cover.string()}).ok());
        }
        tagged_flac(path, tags);
        // The fields of the picture argument are type, MIME type, description, dimensions and
        // file. Type 3 is the front cover, and the empty fields are left for metaflac to read from
        // the image. The FLAC must exist already, so this comes after tagged_flac.
        EXPECT_TRUE(testsupport::run({"metaflac", "--import-picture-from=3||||" + cover.string(), path.string()}).ok());
        return path;
    }
    // Needs an earlier covered_flac call in the same test, which is what creates the file.
    std::string embedded() const { return testsupport::read_file(dir / "embedded.png"); }

    // Serves the pictures that Discogs releases point to. It is apart from the server of the API
    // requests, so a test can look at the picture requests, and their headers, on their own.
    fakes::FakeServer images;
};

// The number in the album's brackets finds rel-jp on MusicBrainz, then number and label together
// find release 500 on Discogs. Where both describe the pressing, Discogs wins: JP becomes Japan,
// Universal becomes Universal Music Japan and 2001 becomes 2015, while the release id stays the
// MusicBrainz one.
TEST_F(DiscogsLookup, ACatalogueNumberHitNamesThePremiumPressing) {
    serve_release_searches({{"catno", R"({"releases": [{"id": "rel-jp", "title": "Blue Hours", "date": "2001"}]})"}});
    server.json("GET", "/ws/2/release/rel-jp", R"({"id": "rel-jp", "country": "JP", "date": "2001-01-01",
        "label-info": [{"label": {"name": "Universal"}}], "media": [{"format": "CD"}]})");
    discogs.search({{"catno", "UICY-1234"}, {"label", "Universal"}}, R"([{"id": 500}])");
    // The expected media, SHM-CD (MQA), joins two fields of this reply: the SHM-CD description is
    // preferred to the plain format name CD, and the MQA-CD mentioned in the free text of the
    // notes adds the suffix.
    discogs.release("500", R"({"id": 500, "country": "Japan", "year": 2015, "notes": "Mastered for MQA-CD.",
        "labels": [{"name": "Universal Music Japan", "catno": "UICY-1234"}],
        "formats": [{"name": "CD", "descriptions": ["Album", "Reissue", "SHM-CD"]}],
        "images": [{"type": "primary", "uri": ")" + images.url() + R"(/500.jpg"}]})");
    fakes::serve_image(images, "/500.jpg", picture(10));
    // SHM-CD in the folder name earns the folder's points. The embedded picture is there to be
    // replaced, so the cover check further down proves a choice and not just a download.
    const auto path = covered_flac(dir / "Artist - Blue Hours [SHM-CD]" / "01.flac",
                                   {{"TITLE", "Song"}, {"ARTIST", "Artist"}, {"ALBUM", "Blue Hours [UICY-1234]"},
                                    {"LABEL", "Universal"}});
    const auto r = run(path);
    EXPECT_EQ(r.album, "Blue Hours");
    EXPECT_EQ(r.release_id, "rel-jp");
    EXPECT_EQ(r.label, "Universal Music Japan");
    EXPECT_EQ(r.catno, "UICY-1234");
    EXPECT_EQ(r.country, "Japan");
    EXPECT_EQ(r.media, "SHM-CD (MQA)");
    EXPECT_EQ(r.year, "2015");
    EXPECT_EQ(r.cover, picture(10));  // a Japanese pressing's picture replaces the embedded one
    // tags 30, catalogue number 10, folder word 10, exact pressing 15, Discogs 15 + 15
    EXPECT_EQ(r.confidence, 95);
    EXPECT_TRUE(r.notes.empty());
    // The picture's address comes out of the release reply and may name another host, so the
    // credentials must not travel with this request; they belong to the API searches checked
    // below.
    const auto sent = images.requests_to("/500.jpg");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_FALSE(sent[0].has_header("Authorization"));
    for (const auto& req : server.requests_to("/database/search"))
        EXPECT_EQ(req.header("Authorization"), "Discogs key=dk, secret=ds");
}

// Whether the Discogs picture is fetched: the cases differ by the embedded
// cover and the catalogue number only.
TEST_F(DiscogsLookup, TheDiscogsCoverReplacesOnlyWhereItShould) {
    // catno is the number the Discogs release reports, not the one searched for; the search uses a
    // number made from the round's id.
    struct Case {
        bool embedded;
        std::string catno;
        bool discogs_cover;
    };
    // An embedded picture gives way for the Japanese number UICY-1 but stays for CDP-7. Without an
    // embedded picture the Discogs one is taken whatever the number, even when the release has
    // none.
    const std::vector<Case> cases{
        {true, "UICY-1", true}, {true, "CDP-7", false}, {false, "CDP-7", true}, {false, "", true}};
    fakes::serve_image(images, "/p.jpg", picture(10));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.catno + (c.embedded ? " embedded" : ""));
        // Discogs replies are kept from one lookup to the next, so each round starts with an empty
        // cache.
        lookup::clear_discogs_cache();
        const std::string id = std::to_string(600 + n);
        discogs.search({{"catno", "Q-" + id}}, R"([{"id": )" + id + "}]");
        discogs.release(id, R"({"id": )" + id + R"(, "labels": [{"name": "L", "catno": ")" + c.catno + R"("}],
            "images": [{"type": "primary", "uri": ")" + images.url() + R"(/p.jpg"}]})");
        // n is raised only here, after the id was made from it: the first round has id 600 and
        // folder 0, the second 601 and 1. A folder for each round keeps the files apart.
        const auto path = dir / std::to_string(n++) / "F" / "01.flac";
        const std::map<std::string, std::string> tags{{"CATALOGNUMBER", "Q-" + id}};
        if (c.embedded) {
            covered_flac(path, tags);
        } else {
            tagged_flac(path, tags);
        }
        const auto r = run(path);
        EXPECT_EQ(r.cover, c.discogs_cover ? Text(picture(10)) : c.embedded ? Text(embedded()) : std::nullopt);
        // 10 for the catalogue number in the tags, 15 for a Discogs release, and 15 more if that
        // release has a number itself: 40 for the first three cases, 25 for the last.
        EXPECT_EQ(r.confidence, 10 + 15 + (c.catno.empty() ? 0 : 15));
    }
}

// With no catalogue number anywhere, Discogs is asked by artist and title. The file being a DSF
// outweighs the CD format of the release found, but the release's country is still taken.
TEST_F(DiscogsLookup, ADsfWhoseDiscogsReleaseIsACdStaysAnSacd) {
    server.json("GET", "/ws/2/release-group", R"({"release-groups": []})");
    serve_release_searches({});
    discogs.search({{"artist", "Artist"}, {"release_title", "Blue Hours"}}, R"([{"id": 700}])");
    discogs.release("700", R"({"id": 700, "country": "US", "formats": [{"name": "CD", "descriptions": ["Album"]}]})");
    const auto path = dir / "Artist - Blue Hours" / "01.dsf";
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(testsupport::write_dsf(path, 0.2, 2, 2822400,
                                       id3_tag({{"TPE1", "Artist"}, {"TALB", "Blue Hours"}, {"TIT2", "Song"}})));
    const auto r = run(path);
    EXPECT_EQ(r.media, "SACD");
    EXPECT_EQ(r.country, "US");
    // Title and artist tags give 30 and the Discogs release 15. It has no catalogue number, so the
    // second 15 are missing.
    EXPECT_EQ(r.confidence, 30 + 15);
}

TEST_F(DiscogsLookup, ThreeRateLimitedRepliesEndOnlyTheDiscogsStep) {
    server.on("GET", "/database/search", [](const httplib::Request&, httplib::Response& res) {
        res.status = 429;
        // The server asks for 30 seconds, but the waits expected below are 5000 ms each: a long
        // Retry-After is cut to five seconds.
        res.set_header("Retry-After", "30");
    });
    const auto path = tagged_flac(dir / "Album [HQCD] (Germany)" / "01.flac", {{"CATALOGNUMBER", "R-1"}});
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = run(path);
    // The waits are recorded in discogs_waits and not slept through; two real waits of five
    // seconds would break this limit.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(5));
    EXPECT_EQ(server.count("/database/search"), 3u);
    // Three requests have two waits between them. After the third 429 the step gives up without
    // another wait.
    EXPECT_EQ(discogs_waits, (std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(5000))));
    // found nothing: the folder's special format, country and the catalogue number
    EXPECT_EQ(r.media, "HQCD");
    EXPECT_EQ(r.country, "Germany");
    EXPECT_EQ(r.catno, "R-1");
    EXPECT_EQ(r.confidence, 10 + 10);
}

TEST_F(DiscogsLookup, ASearchReplyThatIsNotJsonLeavesANote) {
    discogs.search_body({{"catno", "J-1"}}, "<html>Service Unavailable</html>");
    // The catalogue number in the tags is what makes the lookup ask Discogs at all.
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"TITLE", "Song"}, {"CATALOGNUMBER", "J-1"}}));
    // other steps may leave notes of their own; the refinement leaves one
    EXPECT_EQ(std::count_if(r.notes.begin(), r.notes.end(),
                            [](const std::string& n) { return n.find("Discogs") != std::string::npos; }),
              1);
    // Unlike after the rate limit above, where the search counts as finding nothing and R-1 is
    // kept, an unreadable reply ends the step before the tag's number reaches the record. Its 10
    // points still count, beside 15 for the title.
    EXPECT_EQ(r.catno, std::nullopt);
    EXPECT_EQ(r.confidence, 15 + 10);
    EXPECT_EQ(r.dr, "12");
}

// These tests call resolve_release directly for a known release id, with no run() before it; the
// Discogs credentials of the parent fixture stay in force.
class Resolve : public DiscogsLookup {};

TEST_F(Resolve, ADsfAlternativeIsShownAsAnSacd) {
    server.json("GET", "/ws/2/release/alt-cd", R"({"id": "alt-cd", "title": "Blue Hours", "date": "1999",
        "media": [{"format": "CD"}], "release-group": {"id": "rg-2"}})");
    // Only the release group has a picture here, so the cover can be reached only through the
    // group id in the release details.
    fakes::serve_image(server, "/release-group/rg-2/front", picture(11));
    const auto path = dir / "DSD" / "01.dsf";
    fs::create_directories(path.parent_path());
    ASSERT_TRUE(testsupport::write_dsf(path, 0.1, 2, 2822400, id3_tag({{"TIT2", "Song"}})));
    const auto alt = lookup::resolve_release("alt-cd", path.string(), std::nullopt, "fallback");
    EXPECT_EQ(alt.release_id, "alt-cd");
    EXPECT_EQ(alt.album, "Blue Hours");
    EXPECT_EQ(alt.year, "1999");
    EXPECT_EQ(alt.media, "SACD");
    EXPECT_EQ(alt.cover, picture(11));
    // 25 is what an alternative gets even when its details cannot be fetched, as the last test
    // shows; the other 15 need the details.
    EXPECT_EQ(alt.confidence, 25 + 10 + 5);
}

TEST_F(Resolve, AFullMatchHasConfidenceNinety) {
    server.json("GET", "/ws/2/release/alt-jp", R"({"id": "alt-jp", "title": "Blue Hours", "date": "2003-02-01",
        "country": "JP", "label-info": [{"label": {"name": "Toshiba EMI"}, "catalog-number": "TOCP-9"}],
        "media": [{"format": "CD"}]})");
    fakes::serve_image(server, "/release/alt-jp/front", picture(12));
    // The label searched for is the tag record's Toshiba, not the Toshiba EMI of the MusicBrainz
    // release.
    discogs.search({{"catno", "TOCP-9"}, {"label", "Toshiba"}}, R"([{"id": 800}])");
    discogs.release("800", R"({"id": 800, "country": "Japan", "year": 2003,
        "labels": [{"name": "Toshiba EMI", "catno": "TOCP-9"}], "formats": [{"name": "CD", "descriptions": ["HQCD"]}]})");
    lookup::TagRecord tags;
    tags.catalog = "TOCP-9";
    tags.label = "Toshiba";
    // The file itself has no tags: the catalogue number and label come from the record passed in.
    const auto path = tagged_flac(dir / "F" / "01.flac", {});
    const auto alt = lookup::resolve_release("alt-jp", path.string(), tags, "fallback");
    EXPECT_EQ(alt.label, "Toshiba EMI");
    EXPECT_EQ(alt.catno, "TOCP-9");
    EXPECT_EQ(alt.country, "Japan");
    EXPECT_EQ(alt.media, "HQCD");
    EXPECT_EQ(alt.cover, picture(12));
    EXPECT_EQ(alt.confidence, 90);
    const auto j = lookup::to_json(alt);
    EXPECT_EQ(j["confidence"], 90);
    // The cover is raw image bytes, which JSON text cannot hold, so it is written as base64.
    EXPECT_EQ(j["cover"], lookup::base64_encode(picture(12)));
}

TEST_F(Resolve, AFailingMusicBrainzLeavesTheDetailsAndEvenTheFallbackCoverEmpty) {
    // With the details missing, not even the fallback cover passed in is used.
    server.json("GET", "/ws/2/release/gone", "{}", 503);
    const auto path = tagged_flac(dir / "F" / "01.flac", {});
    const auto alt = lookup::resolve_release("gone", path.string(), std::nullopt, "fallback");
    EXPECT_EQ(alt.album, std::nullopt);
    EXPECT_EQ(alt.cover, std::nullopt);
    EXPECT_EQ(alt.confidence, 25);

    // A reply with nothing but an id is still a success, so here the fallback cover is used.
    server.json("GET", "/ws/2/release/bare", R"({"id": "bare"})");
    const auto bare = lookup::resolve_release("bare", path.string(), std::nullopt, "fallback");
    EXPECT_EQ(bare.cover, "fallback");
}

}  // namespace
