// The two shapes of an AcoustID recording's releases: a flat "releases"
// list, and the one the service sends when asked for release groups too,
// with the releases nested in each of "releasegroups", their media as
// "mediums" and their dates as {"year", "month", "day"} objects.
#include "lookup/services/musicbrainz/acoustid.h"
#include "lookup/pipeline/release_scoring.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

using nlohmann::json;

// Flattens releases to "id:title" so that a whole list compares in one line. A missing id, or a
// title that is missing or no string, shows as "-", which keeps {"id": "b"} visible as "b:-".
std::vector<std::string> ids_and_titles(const json& releases) {
    std::vector<std::string> out;
    for (const auto& r : releases)
        out.push_back(r.value("id", "-") + ":" + (r.contains("title") && r["title"].is_string() ? r["title"].get<std::string>() : "-"));
    return out;
}

struct ShapeCase {
    const char* name;
    json recording;
    std::vector<std::string> releases;  // "id:title"
};

// GoogleTest finds this by its name and argument type and prints the case's name in place of the
// raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }

class RecordingReleases : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RecordingReleases, InOrder) {
    EXPECT_EQ(ids_and_titles(lookup::recording_releases(GetParam().recording)), GetParam().releases);
}

// A release without a title of its own takes its group's, so "a" becomes "a:Blue Hours" while "b"
// keeps the longer title it has. The flat list wins as soon as it has an entry; an empty or null
// one gives way to the groups. In the wrong shapes, "d" sits in a group with no title and stays
// "d:-", and the null title of "e" counts as missing, which gives "e:G".
INSTANTIATE_TEST_SUITE_P(
    Table, RecordingReleases,
    ::testing::Values(
        ShapeCase{"Flat", json::parse(R"({"releases": [{"id": "a", "title": "A"}, {"id": "b"}]})"), {"a:A", "b:-"}},
        ShapeCase{"NestedInGroups", json::parse(R"({"releasegroups": [
                      {"id": "g1", "title": "Blue Hours", "type": "Album",
                       "releases": [{"id": "a"}, {"id": "b", "title": "Blue Hours [Deluxe]"}]},
                      {"id": "g2", "title": "Blue Hours Live", "releases": [{"id": "c"}]}]})"),
                  {"a:Blue Hours", "b:Blue Hours [Deluxe]", "c:Blue Hours Live"}},
        ShapeCase{"FlatWinsOverGroups",
                  json::parse(R"({"releases": [{"id": "a"}], "releasegroups": [{"title": "G", "releases": [{"id": "b"}]}]})"),
                  {"a:-"}},
        ShapeCase{"EmptyFlatListFallsBackToGroups",
                  json::parse(R"({"releases": [], "releasegroups": [{"title": "G", "releases": [{"id": "b"}]}]})"),
                  {"b:G"}},
        ShapeCase{"WrongShapesAreSkipped", json::parse(R"({"releases": null, "releasegroups": [
                      "text", {"title": 5, "releases": "none"}, {"releases": [7, {"id": "d"}]},
                      {"title": "G", "releases": [{"id": "e", "title": null}]}]})"),
                  {"d:-", "e:G"}},
        ShapeCase{"Nothing", json::parse(R"({"id": "rec"})"), {}},
        ShapeCase{"NotAnObject", json::array({1, 2}), {}}));

lookup::TagRecord flac_tags(const std::string& year) {
    lookup::TagRecord t;
    t.year = year;
    return t;
}

TEST(ScoringShapes, MediumsWhereMediaIsAbsent) {
    // The date is an object here, and the tag's year 1999 has to be compared with its "year"
    // member.
    const json acoustid = json::parse(R"({"mediums": [{"format": "CD", "position": 1, "track_count": 10}],
                                          "date": {"year": 1999, "month": 5, "day": 3}})");
    EXPECT_EQ(lookup::_score_release(acoustid, ".flac", flac_tags("1999")), 18);
    // When both lists have entries "media" decides: the score is the negative one of vinyl, and
    // the CD in "mediums" does not lift it.
    const json both = json::parse(R"({"media": [{"format": "Vinyl"}], "mediums": [{"format": "CD"}]})");
    EXPECT_EQ(lookup::_score_release(both, ".flac", {}), -10);
    // An empty "media" counts as absent, so the SACD is found in "mediums" and scores for a .dsf
    // file.
    const json empty_media = json::parse(R"({"media": [], "mediums": [{"format": "SACD"}]})");
    EXPECT_EQ(lookup::_score_release(empty_media, ".dsf", {}), 20);
    // Text where a list is expected must not stop the scoring: the release still gets points with
    // its format at the top level and its date as a string.
    const json text_date = json::parse(R"({"mediums": "CD", "format": "Digital Media", "date": "1999-05-03"})");
    EXPECT_EQ(lookup::_score_release(text_date, ".flac", flac_tags("1999")), 13);
}

class AcoustIdShapes : public lookupfixture::LookupTest {
protected:
    // Pastes the recording, given as JSON text, into a reply with a single result. The release
    // group search answers with an empty list, so the album in these tests has to come from the
    // AcoustID recording.
    void answer_with_recording(const std::string& recording) {
        server.json("POST", "/v2/lookup",
                    R"({"status": "ok", "results": [{"id": "r1", "score": 0.9, "recordings": [)" + recording + "]}]}");
        serve_release_searches({});
        server.json("GET", "/ws/2/release-group", R"({"release-groups": []})");
    }
};

TEST_F(AcoustIdShapes, NestedReleaseGroupsPickAPressing) {
    // None of the releases has a title, so the expected album can only be the title of the group
    // around the chosen one. Vinyl is listed first and a digital release last; the CD in the
    // middle must win for a FLAC file, which shows that the choice goes by score and not by
    // position. Its date object yields the year "2003".
    answer_with_recording(R"({"id": "rec-1", "title": "Song", "artists": [{"name": "A"}],
        "releasegroups": [
          {"id": "g1", "title": "Blue Hours", "type": "Album", "releases": [
            {"id": "vinyl", "country": "US", "date": {"year": 1999}, "mediums": [{"format": "12\" Vinyl", "position": 1, "track_count": 9}]},
            {"id": "cd", "country": "JP", "date": {"year": 2003, "month": 4, "day": 2}, "mediums": [{"format": "CD", "position": 1, "track_count": 9}]}]},
          {"id": "g2", "title": "Blue Hours Live", "releases": [
            {"id": "live", "date": {"year": 2010}, "mediums": [{"format": "Digital Media"}]}]}]})");
    // The file carries no tags, which leaves the fingerprint's recording as the source of its
    // identity.
    const auto r = run(lookupfixture::tagged_flac(dir / "Untagged" / "01.flac", {}));
    EXPECT_EQ(r.release_id, "cd");
    EXPECT_EQ(r.album, "Blue Hours");
    EXPECT_EQ(r.year, "2003");
    EXPECT_EQ(r.mbid, "rec-1");
    EXPECT_EQ(r.confidence, 15);
}

TEST_F(AcoustIdShapes, AFlatListStillWorks) {
    // Here the release has its own title and only a year in its date, and no group is needed to
    // fill in either.
    answer_with_recording(R"({"id": "rec-1", "title": "Song", "releases": [
        {"id": "flat", "title": "Flat Album", "date": {"year": 2001}}]})");
    const auto r = run(lookupfixture::tagged_flac(dir / "Untagged" / "01.flac", {}));
    EXPECT_EQ(r.release_id, "flat");
    EXPECT_EQ(r.album, "Flat Album");
    EXPECT_EQ(r.year, "2001");
}

}  // namespace
