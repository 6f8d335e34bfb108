/*
 * Pins down the points that _score_release gives a release for a file extension and a set of tags,
 * and the choice _best_release makes from a list. The release and tags helpers build the two
 * inputs, and a parameterised table covers the medium formats. Later tests add label, catalogue
 * number, year and country on top, so their expected totals are sums of separate parts. Many
 * releases there have no medium, which keeps format points out of the total.
 */
#include <gtest/gtest.h>

#include "lookup/pipeline/release_scoring.h"

namespace {

using nlohmann::json;
using lookup::TagRecord;

// Members of extra replace those set here, because update overwrites equal keys: release("CD",
// {{"id", "b"}}) has the id "b", not "r".
json release(const std::string& format, const json& extra = json::object()) {
    json r = {{"id", "r"}, {"media", json::array({{{"format", format}}})}};
    r.update(extra);
    return r;
}

TagRecord tags(std::optional<std::string> label, std::optional<std::string> catalog,
               std::optional<std::string> year) {
    TagRecord t;
    t.label = std::move(label);
    t.catalog = std::move(catalog);
    t.year = std::move(year);
    return t;
}

struct FormatCase {
    const char* format;
    const char* ext;
    int points;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FormatCase; without it a failing case is printed as raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.format << " " << c.ext; }

class FormatPoints : public ::testing::TestWithParam<FormatCase> {};

// The tags are empty and the release has only an id and a medium, so the whole score comes from
// the pairing of format and extension.
TEST_P(FormatPoints, FollowTheExtension) {
    const auto& c = GetParam();
    EXPECT_EQ(lookup::_score_release(release(c.format), c.ext, TagRecord{}), c.points)
        << c.format << " " << c.ext;
}

// "Hybrid SACD" contains "CD" yet earns 8 with .flac, not 15, so the more specific name has to be
// recognised first. Vinyl and cassette cost 10 points, while a pairing without a rule, such as CD
// with .wav, gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, FormatPoints,
    ::testing::Values(FormatCase{"CD", ".flac", 15}, FormatCase{"Hybrid SACD", ".flac", 8},
                      FormatCase{"Digital Media", ".flac", 10}, FormatCase{"12\" Vinyl", ".flac", -10},
                      FormatCase{"Cassette", ".flac", -10}, FormatCase{"Hybrid SACD", ".dsf", 20},
                      FormatCase{"DVD-Audio", ".dff", 12}, FormatCase{"Blu-ray", ".dsf", 12},
                      FormatCase{"Digital Media", ".dsf", 5}, FormatCase{"Vinyl", ".dsf", -10},
                      FormatCase{"CD", ".dsf", 0}, FormatCase{"CD", ".wav", 0},
                      FormatCase{"", ".flac", 0}));

TEST(Score, CdWithMatchingLabelAndYear) {
    const json rel = release("CD", {{"date", "1999-05-03"},
                                    {"label-info", json::array({{{"label", {{"name", "Blue Note Records"}}},
                                                                 {"catalog-number", "X1"}}})}});
    // 15 for a CD with .flac, 5 for the label and 3 for the year make 23. The label matches
    // although the tag has only part of the release's name, and only the years of the two dates
    // agree.
    EXPECT_EQ(lookup::_score_release(rel, ".flac", tags("blue note", std::nullopt, "1999-01-01")), 23);
}

TEST(Score, JapaneseSacdForDsd) {
    const json rel = release("Hybrid SACD", {{"country", "JP"}});
    // The country adds nothing here: 8 is the plain Hybrid SACD score for .flac. With a DSD
    // extension the same release gets 20 for the format and 3 for Japan, 23 in all.
    EXPECT_EQ(lookup::_score_release(rel, ".flac", TagRecord{}), 8);
    EXPECT_EQ(lookup::_score_release(rel, ".dsf", TagRecord{}), 23);
    EXPECT_EQ(lookup::_score_release(rel, ".dff", TagRecord{}), 23);
}

TEST(Score, ReleaseFormatWhenTheMediumHasNone) {
    json rel = {{"media", json::array({json::object()})}, {"format", "Digital Media"}};
    EXPECT_EQ(lookup::_score_release(rel, ".flac", TagRecord{}), 10);
    // An empty media list must fall back to the release's own format just as a medium without a
    // format does.
    rel["media"] = json::array();
    EXPECT_EQ(lookup::_score_release(rel, ".flac", TagRecord{}), 10);
}

TEST(Score, LabelBeforeCatalogueNumberInEachEntry) {
    // first entry has no label name but the same catalogue number
    json by_catno = {{"label-info", json::array({{{"label", nullptr}, {"catalog-number", "UICY-1234"}},
                                                 {{"label", {{"name", "Universal"}}}}})}};
    // The first entry scores 10 by its number and ends the search, so the second entry's label
    // match does not add 5 to make 15.
    EXPECT_EQ(lookup::_score_release(by_catno, ".flac", tags("Universal", "uicy-1234", std::nullopt)), 10);
    // label matches in the first entry: 5, even though the number matches too
    json by_label = {{"label-info", json::array({{{"label", {{"name", "Universal"}}},
                                                  {"catalog-number", "UICY-1234"}}})}};
    EXPECT_EQ(lookup::_score_release(by_label, ".flac", tags("universal", "UICY-1234", std::nullopt)), 5);
}

TEST(Score, LabelsCompareInLowerCaseOfAnyScript) {
    struct Case {
        const char* tag_label;
        const char* release_label;
        int points;
    };
    // Lowering only ASCII letters would leave the Cyrillic, accented and Greek pairs unequal. The
    // last row shows that nothing is transliterated: the same name in another script scores 0.
    for (const auto& c : std::vector<Case>{{"МЕЛОДИЯ", "Мелодия", 5},
                                           {"ÉDITIONS ATLAS", "éditions atlas", 5},
                                           {"éditions", "ÉDITIONS ATLAS", 5},
                                           {"Ωmega", "ωMEGA Records", 5},
                                           {"Мелодия", "Melodiya", 0}}) {
        const json rel = {{"label-info", json::array({{{"label", {{"name", c.release_label}}}}})}};
        EXPECT_EQ(lookup::_score_release(rel, ".flac", tags(c.tag_label, std::nullopt, std::nullopt)), c.points)
            << c.tag_label << " / " << c.release_label;
    }
    const json by_catno = {{"label-info", json::array({{{"catalog-number", "МЕЛ-123"}}})}};
    EXPECT_EQ(lookup::_score_release(by_catno, ".flac", tags(std::nullopt, "мел-123", std::nullopt)), 10);
}

TEST(Score, AcoustidDateObjectYear) {
    // The braces build an object with a numeric year, which has to compare equal to the tag's text
    // "1999"; with the year gone the date scores 0.
    json rel = {{"date", {{"year", 1999}, {"month", 5}}}};
    EXPECT_EQ(lookup::_score_release(rel, ".flac", tags(std::nullopt, std::nullopt, "1999")), 3);
    rel["date"] = {{"month", 5}};
    EXPECT_EQ(lookup::_score_release(rel, ".flac", tags(std::nullopt, std::nullopt, "1999")), 0);
}

TEST(Score, WrongShapesCountAsEmpty) {
    // Each member has a type the scorer does not expect; label-info, for one, becomes an object
    // here because its inner pair starts with a string. The score must be 0 without an exception.
    const json odd = {{"media", "CD"},
                      {"format", 7},
                      {"label-info", {{"label", "x"}}},
                      {"date", json::array()},
                      {"country", 1}};
    EXPECT_EQ(lookup::_score_release(odd, ".dsf", tags("x", "y", "1999")), 0);
    EXPECT_EQ(lookup::_score_release(json::array({1, 2}), ".flac", TagRecord{}), 0);
    EXPECT_EQ(lookup::_score_release(json("text"), ".flac", TagRecord{}), 0);
}

TEST(Best, EarliestAmongEqualScoresAndEmptyForNone) {
    // The scores are 0, 15 and 15, so "b" wins: a later release has to score higher, not just
    // equal, to replace an earlier one.
    const json list = json::array({{{"id", "a"}}, release("CD", {{"id", "b"}}), release("CD", {{"id", "c"}})});
    EXPECT_EQ(lookup::_best_release(list, ".flac", TagRecord{})["id"], "b");
    const json same = json::array({{{"id", "x"}}, {{"id", "y"}}});
    EXPECT_EQ(lookup::_best_release(same, ".flac", TagRecord{})["id"], "x");
    EXPECT_EQ(lookup::_best_release(json::array(), ".flac", TagRecord{}), json::object());
    EXPECT_EQ(lookup::_best_release(json::object(), ".flac", TagRecord{}), json::object());
    // Vinyl with .flac scores -10, so the search cannot start from a best score of 0 or this sole
    // release would be lost.
    const json one = json::array({release("Vinyl", {{"id", "only"}})});
    EXPECT_EQ(lookup::_best_release(one, ".flac", TagRecord{})["id"], "only");
}

}  // namespace
