// Runs threads: the lookup's DR database search and its page pool.
//
// A lookup end to end with the DR database: the other pressings land in
// the record, enriched, and the interpretation speaks of them.
#include "lookup/services/dr_database/dr_database.h"
#include "tests/lookup/lookup_fixture.h"

namespace {

using fakes::DrRow;
using lookupfixture::tagged_flac;

// Puts the real DR database search and enrichment back in place of the base fixture's jobs and
// points them at a fake site. The other measurement jobs stay as the base set them.
class LookupDrComparisons : public lookupfixture::LookupTest {
protected:
    void SetUp() override {
        LookupTest::SetUp();
        options.measurements.dr_database_search = lookup::default_measurement_jobs().dr_database_search;
        options.measurements.dr_database_enrich = lookup::default_measurement_jobs().dr_database_enrich;
    }

    // The order of these three matters: the site and the address both need the running server, and
    // the variable is restored before the server goes away.
    fakes::FakeServer dr_server;
    fakes::FakeDrDatabase site{dr_server};
    testsupport::ScopedEnv dr_url{"PELLORA_DR_DATABASE_URL", dr_server.url()};
};

TEST_F(LookupDrComparisons, OtherPressingsAreEnrichedAndInterpreted) {
    // Three of the four rows are kept. Blue Hours Live is another album, while bracketed additions
    // such as (Japan) do not make a title differ. The row with no link stays but cannot be
    // enriched.
    site.search("Blue Hours", {{"Blue Hours (Japan)", "/album/view/1", "1999", "12"},
                               {"Blue Hours [2011 Remaster]", "/album/view/2", "2011", "11"},
                               {"Blue Hours", "", "1987", "13", "10", "15", "Vinyl"},
                               {"Blue Hours Live", "/album/view/9", "2001", "8"}});
    site.detail("/album/view/1", {{"Label", "Sony"}, {"Country", "Japan"}, {"Catalog number", "SRCS-1"}});
    site.detail("/album/view/2", {{"Label", "EMI"}, {"Comment", "Remastered by Bob Smith, 2011"}});
    const auto r = run(tagged_flac(dir / "Blue Hours" / "01.flac", {{"ARTIST", "The Band"}, {"ALBUM", "Blue Hours"}}));

    ASSERT_EQ(r.dr_comparisons.size(), 3u);
    EXPECT_EQ(r.dr_comparisons[0].label, "Sony");
    EXPECT_EQ(r.dr_comparisons[0].catno, "SRCS-1");
    EXPECT_EQ(r.dr_comparisons[0].url, dr_server.url() + "/album/view/1");
    EXPECT_EQ(r.dr_comparisons[1].engineer, "Bob Smith");
    EXPECT_EQ(r.dr_comparisons[2].source, "Vinyl");
    EXPECT_EQ(r.dr_comparisons[2].label, std::nullopt);
    // The pressings' values 12, 11 and 13 average to 12, the file's own value, hence consistent.
    EXPECT_NE(r.interpretation.find("El rango dinámico es consistente con la media (DR12) de 3 pressings documentados."),
              std::string::npos)
        << r.interpretation;
    const auto json = lookup::to_json(r);
    EXPECT_EQ(json["dr_comparisons"][0]["label"], "Sony");
    // Only the kept rows with a link are fetched, not the live album's page.
    EXPECT_EQ(dr_server.count("/album/view/"), 2u);
}

TEST_F(LookupDrComparisons, WithoutAnAlbumNothingIsAsked) {
    // The site would answer an empty title, so the zero requests below show that none was sent.
    site.search("", {{"Anything", "/album/view/1"}});
    const auto r = run(tagged_flac(dir / "Plain" / "01.flac", {{"ARTIST", "The Band"}}));
    EXPECT_TRUE(r.dr_comparisons.empty());
    EXPECT_EQ(dr_server.count(), 0u);
}

}  // namespace
