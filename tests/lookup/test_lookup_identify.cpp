// The identification steps end to end against fake services.
#include "tests/lookup/lookup_fixture.h"

namespace {

using lookupfixture::id3_tag;
using lookupfixture::LookupTest;
using lookupfixture::picture;
using lookupfixture::tagged_flac;

// In the sums of these tests a title tag and an artist tag are worth 15 points each; an album tag
// adds nothing by itself.
class Identify : public LookupTest {};

// A barcode is tried before the other ways to identify a file, and a hit ends the identification:
// no fingerprint is made, and neither recordings nor release groups are asked for.
TEST_F(Identify, BarcodeHitSkipsEveryOtherSearch) {
    // The vinyl comes first in the reply but is passed over for the CD, so the position in the
    // list does not decide.
    serve_release_searches({{"barcode", R"({"releases": [
        {"id": "vinyl", "title": "Blue Hours", "date": "1998", "media": [{"format": "12\" Vinyl"}]},
        {"id": "rel-bc", "title": "Blue Hours", "date": "1999-05-03", "media": [{"format": "CD"}]}]})"}});
    // Equal formats are named once and a medium without a format is left out: CD, CD, DVD-Video
    // and an empty one give CD + DVD-Video.
    server.json("GET", "/ws/2/release/rel-bc", R"({"id": "rel-bc", "country": "JP", "date": "1999-05-03",
        "label-info": [{"label": {"name": "Blue Note"}, "catalog-number": "TOCP-1"}],
        "media": [{"format": "CD"}, {"format": "CD"}, {"format": "DVD-Video"}, {}],
        "release-group": {"id": "rg-1"}})");
    server.on("GET", "/release-group/rg-1/front", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture(1), "image/png");
    });
    const auto path = tagged_flac(dir / "Album" / "01.flac",
                                  {{"TITLE", "Song"}, {"ARTIST", "Artist"}, {"ALBUM", "Blue Hours"}, {"BARCODE", "0123"}});
    const auto r = run(path);
    EXPECT_EQ(r.release_id, "rel-bc");
    EXPECT_EQ(r.year, "1999");
    EXPECT_EQ(r.label, "Blue Note");
    EXPECT_EQ(r.country, "JP");
    EXPECT_EQ(r.media, "CD + DVD-Video");
    EXPECT_EQ(r.cover, picture(1));
    // The MusicBrainz details do carry a number, TOCP-1, but it is not copied into catno.
    EXPECT_EQ(r.catno, std::nullopt);
    EXPECT_TRUE(r.alt_release_ids.empty());
    EXPECT_EQ(r.confidence, 30 + 5 + 15);
    EXPECT_EQ(fingerprints, 0);
    EXPECT_EQ(server.count("/v2/lookup"), 0u);
    EXPECT_EQ(server.count("/ws/2/recording"), 0u);
    EXPECT_EQ(server.count("/ws/2/release-group"), 0u);
    // The path is matched as a prefix, so this holds both the search and the request for the
    // details.
    const auto searches = server.requests_to("/ws/2/release");
    ASSERT_EQ(searches.size(), 2u);  // the barcode search and the release details
    // The barcode is sent as text, with its leading zero.
    EXPECT_EQ(searches[0].param("query"), "barcode:0123");
    EXPECT_EQ(searches[1].path, "/ws/2/release/rel-bc");
}

// The bracketed number is taken off the album, together with the spaces before it, and becomes a
// search. What the details lack is filled from elsewhere: the country from the release event, the
// label from the tag.
TEST_F(Identify, CatalogueNumberAtTheAlbumsEndFindsThePressing) {
    // An empty date must give no year at all, not an empty one.
    serve_release_searches({{"catno", R"({"releases": [{"id": "rel-cat", "title": "Blue Hours", "date": ""}]})"}});
    server.json("GET", "/ws/2/release/rel-cat", R"({"id": "rel-cat", "release-events": [{"area": {"name": "Japan"}}]})");
    const auto path = tagged_flac(dir / "Some Folder" / "01.flac",
                                  {{"ARTIST", "Artist"}, {"ALBUM", "Blue Hours  [UICY-1234]"}, {"LABEL", "Universal"}});
    const auto r = run(path);
    EXPECT_EQ(r.album, "Blue Hours");
    EXPECT_EQ(r.release_id, "rel-cat");
    EXPECT_EQ(r.year, std::nullopt);
    EXPECT_EQ(r.country, "Japan");
    EXPECT_EQ(r.label, "Universal");
    // 15 for the artist, 10 for the catalogue number and 15 for the exact pressing it found.
    EXPECT_EQ(r.confidence, 15 + 10 + 15);
    const auto searches = server.requests_to("/ws/2/release");
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches[0].param("query"), "catno:UICY-1234 AND label:\"Universal\"");
    EXPECT_EQ(fingerprints, 0);
}

TEST_F(Identify, CatalogueNumberFromTheFolderName) {
    serve_release_searches({});
    // CD1 is a disc folder, so the number is read from the folder above it.
    const auto path = tagged_flac(dir / "Artist - Album [SICP-555]" / "CD1" / "01.flac", {{"ARTIST", "Artist"}});
    const auto r = run(path);
    const auto searches = server.requests_to("/ws/2/release");
    ASSERT_FALSE(searches.empty());
    EXPECT_EQ(searches[0].param("query"), "catno:SICP-555");
    // The number counts 10 points although no release was found for it; only the 15 for an exact
    // pressing are missing.
    EXPECT_EQ(r.confidence, 15 + 10);
}

TEST_F(Identify, FingerprintFillsWhatTheTagsLack) {
    // AcoustID's answer fills title, artist, album and release id, its artists joined with a
    // comma. The recording fetched next says Other and Z, which must not overwrite what is already
    // filled.
    server.json("POST", "/v2/lookup", R"({"status": "ok", "results": [{"score": 0.97, "recordings": [
        {"id": "rec-1", "title": "From Print", "artists": [{"name": "A"}, {"name": "B"}],
         "releases": [{"id": "ac-rel", "title": "Print Album", "date": {"year": 2001}}]}]}]})");
    server.json("GET", "/ws/2/recording/rec-1", R"({"title": "Other", "artist-credit": [{"name": "Z"}],
        "releases": [{"id": "ac-rel", "title": "Print Album"}, {"id": "other-rel", "title": "Elsewhere"},
                     {"id": "ac-rel"}]})");
    serve_release_searches({});
    server.json("GET", "/ws/2/release-group", R"({"release-groups": []})");
    server.json("GET", "/ws/2/release/ac-rel", R"({"id": "ac-rel", "country": "DE", "date": "2001-02-03"})");
    const auto path = tagged_flac(dir / "Untagged" / "01.flac", {});
    const auto r = run(path);
    EXPECT_EQ(fingerprints, 1);
    EXPECT_EQ(r.mbid, "rec-1");
    EXPECT_EQ(r.title, "From Print");
    EXPECT_EQ(r.artist, "A, B");
    EXPECT_EQ(r.album, "Print Album");
    EXPECT_EQ(r.year, "2001");
    EXPECT_EQ(r.release_id, "ac-rel");
    EXPECT_EQ(r.country, "DE");
    // From the recording's releases the chosen ac-rel is left out, both times it is listed, so
    // only the other one remains as an alternative.
    EXPECT_EQ(r.alt_release_ids, std::vector<std::string>{"other-rel"});
    // The file has no tags to earn points, so these 15 come from the fingerprint match.
    EXPECT_EQ(r.confidence, 15);
    const auto ac = server.requests_to("/v2/lookup");
    ASSERT_EQ(ac.size(), 1u);
    EXPECT_EQ(ac[0].param("fingerprint"), "FP");
    EXPECT_EQ(ac[0].param("duration"), "100");
    EXPECT_EQ(ac[0].param("client"), "test-key");
}

// With no key AcoustID is not asked, and the title tag's 15 points are all there is.
TEST_F(Identify, NoKeyMeansNoRecordingsAndNoPoints) {
    set_key("");
    const auto path = tagged_flac(dir / "Untagged" / "01.flac", {{"TITLE", "Song"}});
    const auto r = run(path);
    EXPECT_EQ(server.count("/v2/lookup"), 0u);
    EXPECT_EQ(r.confidence, 15);
    EXPECT_EQ(r.title, "Song");
}

TEST_F(Identify, TaggedFileKeepsItsIdsUnlessTheRecordingHasASameTitledRelease) {
    const std::map<std::string, std::string> tags{{"TITLE", "Song"}, {"ARTIST", "Artist"}, {"ALBUM", "Blue Hours"},
                                                  {"MUSICBRAINZ_ALBUMID", "tag-rel"}, {"MUSICBRAINZ_TRACKID", "rec-9"}};
    // The releases differ in title and format. "same" matches the album when case is ignored and
    // is a CD, so it displaces the tag's own cassette release.
    server.json("GET", "/ws/2/recording/rec-9", R"({"title": "Song", "releases": [
        {"id": "tag-rel", "title": "Blue Hours", "media": [{"format": "Cassette"}]},
        {"id": "compilation", "title": "Best Of"},
        {"id": "same", "title": "BLUE HOURS", "media": [{"format": "CD"}]}]})");
    server.json("GET", "/ws/2/release-group", R"({"release-groups": []})");
    const auto r = run(tagged_flac(dir / "Tagged" / "01.flac", tags));
    // The recording id in the tags makes a fingerprint needless.
    EXPECT_EQ(fingerprints, 0);
    EXPECT_EQ(r.release_id, "same");
    // The displaced release is not lost: it joins the alternatives, in the order of the
    // recording's list.
    EXPECT_EQ(r.alt_release_ids, (std::vector<std::string>{"tag-rel", "compilation"}));
    EXPECT_EQ(r.confidence, 30 + 25 + 10);

    // A same-titled release that scores nothing leaves the tag's release.
    server.json("GET", "/ws/2/recording/rec-9", R"({"releases": [
        {"id": "same", "title": "Blue Hours", "media": [{"format": "Vinyl"}]}]})");
    // The recording's new reply takes the place of the earlier one, and its only release is a
    // vinyl.
    const auto kept = run(tagged_flac(dir / "Tagged2" / "01.flac", tags));
    EXPECT_EQ(kept.release_id, "tag-rel");
    EXPECT_EQ(kept.alt_release_ids, std::vector<std::string>{"same"});
}

// With the fingerprint failing and no ids or numbers in the tags, artist and album find a release
// group, and the best pressing is chosen from that group's releases: the CD, although the vinyl is
// listed first.
TEST_F(Identify, ReleaseGroupGivesABetterPressing) {
    fingerprint_fails = true;
    server.json("GET", "/ws/2/release-group", R"({"release-groups": [
        {"id": "rg-9", "title": "Blue Hours", "score": 100, "primary-type": "Album"}]})");
    serve_release_searches({{"group", R"({"releases": [
        {"id": "vinyl", "media": [{"format": "Vinyl"}]}, {"id": "cd", "media": [{"format": "CD"}]}]})"}});
    server.json("GET", "/ws/2/release/cd", R"({"id": "cd", "label-info": [], "release-group": {"id": "rg-9"}})");
    const auto r = run(tagged_flac(dir / "Folder" / "01.flac", {{"ARTIST", "Artist"}, {"ALBUM", "Blue Hours"}}));
    EXPECT_EQ(fingerprints, 1);
    EXPECT_EQ(r.release_id, "cd");
    EXPECT_EQ(r.alt_release_ids, std::vector<std::string>{"vinyl"});
    // Only the artist's 15 points: a pressing picked from a group is a choice, not an exact match,
    // and earns nothing.
    EXPECT_EQ(r.confidence, 15);
    const auto group = server.requests_to("/ws/2/release-group");
    EXPECT_EQ(group[0].param("query"), "artist:\"Artist\" AND releasegroup:\"Blue Hours\"");
    // no SACD search for a FLAC file
    for (const auto& req : server.requests_to("/ws/2/release"))
        EXPECT_EQ(req.param("query").find("SACD"), std::string::npos);
}

TEST_F(Identify, DsfFilesAskForTheSacd) {
    fingerprint_fails = true;
    server.json("GET", "/ws/2/release-group", R"({"release-groups": []})");
    // The second release wins, a Japanese plain SACD over a hybrid without a country, and the
    // first becomes an alternative.
    serve_release_searches({{"sacd", R"({"releases": [
        {"id": "sacd-eu", "media": [{"format": "Hybrid SACD"}]},
        {"id": "sacd-jp", "country": "JP", "media": [{"format": "SACD"}]}]})"}});
    server.json("GET", "/ws/2/release/sacd-jp", R"({"id": "sacd-jp", "media": [{"format": "SACD"}]})");
    const auto path = dir / "DSD" / "01.dsf";
    std::filesystem::create_directories(path.parent_path());
    ASSERT_TRUE(testsupport::write_dsf(path, 0.2, 2, 2822400,
                                       id3_tag({{"TPE1", "Artist"}, {"TALB", "Blue Hours"}, {"TIT2", "Song"}})));
    const auto r = run(path);
    EXPECT_EQ(r.artist, "Artist");
    EXPECT_EQ(r.release_id, "sacd-jp");
    EXPECT_EQ(r.media, "SACD");
    EXPECT_EQ(r.alt_release_ids, std::vector<std::string>{"sacd-eu"});
    // Several release searches may be sent, so the loop looks for the SACD one among them; the
    // flag makes the test fail if it never comes.
    bool asked = false;
    for (const auto& req : server.requests_to("/ws/2/release")) {
        if (req.param("query") == "artist:\"Artist\" AND release:\"Blue Hours\" AND format:\"SACD\"") {
            asked = true;
            EXPECT_EQ(req.param("limit"), "5");
            EXPECT_EQ(req.header("User-Agent"), "pellora/1.0 (personal project)");
        }
    }
    EXPECT_TRUE(asked);
}

TEST_F(Identify, EmbeddedCoverNeedsNoRequest) {
    const auto cover = dir / "front.png";
    ASSERT_TRUE(testsupport::run({"ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "color=red:s=8x8", "-frames:v", "1",
                                  cover.string()}).ok());
    const auto path = tagged_flac(dir / "Covered" / "01.flac", {{"TITLE", "Song"}});
    ASSERT_TRUE(testsupport::run({"metaflac", "--import-picture-from=3||||" + cover.string(), path.string()}).ok());
    const auto r = run(path);
    EXPECT_EQ(r.cover, testsupport::read_file(cover));
    // Cover Art Archive paths begin with /release and MusicBrainz ones with /ws/2, so these counts
    // concern cover requests alone.
    EXPECT_EQ(server.count("/release"), 0u);
    EXPECT_EQ(server.count("/release-group"), 0u);
}

// Covers are tried in candidate order, the chosen release first and then the alternatives. Taking
// b's picture does not change the release id, which stays a.
TEST_F(Identify, CoverFromTheFirstCandidateThatHasOne) {
    fingerprint_fails = true;
    server.json("GET", "/ws/2/release-group", R"({"release-groups": [
        {"id": "rg-9", "title": "Blue Hours", "score": 100, "primary-type": "Album"}]})");
    serve_release_searches({{"group", R"({"releases": [{"id": "a", "media": [{"format": "CD"}]}, {"id": "b"}]})"}});
    server.json("GET", "/ws/2/release/a", "oops", 500);  // no details, so no group id
    server.on("GET", "/release/b/front", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture(2), "image/png");
    });
    const auto r = run(tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "Artist"}, {"ALBUM", "Blue Hours"}}));
    EXPECT_EQ(r.release_id, "a");
    EXPECT_EQ(r.cover, picture(2));
    const auto covers = server.requests_to("/release/");
    ASSERT_EQ(covers.size(), 2u);
    EXPECT_EQ(covers[0].path, "/release/a/front");
}

TEST_F(Identify, CoverFromASearchWithTheCleanedAlbum) {
    fingerprint_fails = true;
    // The handler runs on the server's thread, hence the atomic. It is shared because the server
    // keeps the handler longer than this test body lives.
    auto calls = std::make_shared<std::atomic<int>>(0);
    // the identification's own search finds nothing; the cover search finds a group
    server.on("GET", "/ws/2/release-group", [calls](const httplib::Request& req, httplib::Response& res) {
        ++*calls;
        // Only the cleaned form gets a group: the hyphen in the artist has become a slash, and
        // (Remastered) and [2011] are gone from the album. The cleaning is for the query only, as
        // the record keeps the album as tagged.
        if (req.get_param_value("query") == "artist:\"Jean/Luc\" AND releasegroup:\"Blue Hours\"") {
            res.set_content(R"({"release-groups": [{"id": "rg-c", "title": "Blue Hours", "score": 100}]})",
                            "application/json");
        } else {
            res.set_content(R"({"release-groups": []})", "application/json");
        }
    });
    server.on("GET", "/release-group/rg-c/front", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(picture(3), "image/png");
    });
    const auto r = run(tagged_flac(dir / "F" / "01.flac",
                                   {{"ARTIST", "Jean-Luc"}, {"ALBUM", "Blue Hours (Remastered) [2011]"}}));
    EXPECT_EQ(r.cover, picture(3));
    EXPECT_EQ(r.album, "Blue Hours (Remastered) [2011]");
    EXPECT_EQ(*calls, 3);  // two forms for the identification, one for the cover
}

// Most of these replies are valid JSON of the wrong shape: a list for an object, a string or an
// object for a list, a number for a string. Each must cost no more than the fields it would have
// filled.
TEST_F(Identify, ServicesThatFailEndOnlyTheirOwnStep) {
    server.json("POST", "/v2/lookup", "[1, 2, 3]");
    server.json("GET", "/ws/2/recording/", R"({"releases": "none"})");
    server.json("GET", "/ws/2/release-group", R"({"release-groups": {"id": 1}})");
    server.json("GET", "/ws/2/release", R"(["not", "an", "object"])");
    server.json("GET", "/ws/2/release/", R"({"id": 5, "country": 7, "media": "CD", "label-info": [null]})");
    server.json("GET", "/release", "", 503);
    const auto r = run(tagged_flac(dir / "F" / "01.flac",
                                   {{"ARTIST", "Artist"}, {"ALBUM", "Album"}, {"MUSICBRAINZ_TRACKID", "rec"},
                                    {"MUSICBRAINZ_ALBUMID", "rel"}}));
    // The release id comes from the tags, so it survives although its details are unusable.
    EXPECT_EQ(r.release_id, "rel");
    EXPECT_EQ(r.country, std::nullopt);
    EXPECT_EQ(r.cover, std::nullopt);
    EXPECT_EQ(r.dr, "12");
    // 15 for the artist, and the same 25 + 10 as for the tagged file above: the ids in the tags
    // count even when no service confirms them.
    EXPECT_EQ(r.confidence, 15 + 25 + 10);
}

}  // namespace
