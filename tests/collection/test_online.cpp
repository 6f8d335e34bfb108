// The online part against the suite's fake services: an album is
// identified once from one of its tracks, its other pressings come from
// the DR database, one with an album DR at least 2 higher is named as a
// better pressing, and the answers are kept: asked again only on request.
#include <gtest/gtest.h>

#include <set>

#include "collection/collection.h"
#include "lookup/services/request_pacer.h"
#include "tests/collection/library_fixture.h"
#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace collection;

TEST(CollectionOnline, IdentifiedOnceAndTheBetterPressingNamed) {
    testsupport::TempDir dir;
    testsupport::TempDir made;
    libraryfixture::make_library(made / "lib", made / "work");
    fs::create_directories(dir / "lib");
    fs::copy(made / "lib" / "Genuine", dir / "lib" / "Genuine", fs::copy_options::recursive);
    ASSERT_TRUE(testsupport::run({"metaflac", "--set-tag=MUSICBRAINZ_ALBUMID=rel-1", (dir / "lib" / "Genuine" / "01.flac").string()}).ok());

    lookup::set_service_timing(fakes::quick_timing());
    fakes::FakeServer services;  // MusicBrainz, Discogs...: nothing known
    fakes::FakeServer dr_server;
    fakes::FakeDrDatabase site{dr_server};
    testsupport::ScopedEnv mb{"PELLORA_MUSICBRAINZ_URL", services.url()};
    testsupport::ScopedEnv caa{"PELLORA_COVERART_URL", services.url()};
    testsupport::ScopedEnv discogs{"PELLORA_DISCOGS_URL", services.url()};
    testsupport::ScopedEnv dr_url{"PELLORA_DR_DATABASE_URL", dr_server.url()};
    site.search("Genuino", {{"Genuino (Japan)", "/album/view/1", "1987", "20", "18", "22", "CD"},
                            {"Genuino", "/album/view/2", "2011", "1", "1", "2", "CD"}});
    site.detail("/album/view/1", {{"Label", "Sony"}, {"Country", "Japan"}, {"Catalog number", "SRCS-1"}});
    site.detail("/album/view/2", {{"Label", "Loud"}});

    ScanOptions o;
    o.folders = {(dir / "lib").string()};
    o.index = dir / "index.sqlite";
    o.jobs = 2;
    scan(o);
    auto albums = IndexReader(o.index).albums();
    ASSERT_EQ(albums.size(), 1u);
    AlbumRow a = albums[0];
    EXPECT_EQ(a.release.value("release_id", ""), "rel-1");
    ASSERT_EQ(a.other_pressings.size(), 2u);
    ASSERT_TRUE(a.better_pressing.has_value());
    EXPECT_EQ(a.better_pressing->label, "Sony");
    EXPECT_EQ(a.better_pressing->catno, "SRCS-1");
    EXPECT_EQ(a.better_pressing->year, "1987");
    EXPECT_EQ(a.better_pressing->dr, "20");
    EXPECT_TRUE(a.has_flag("better_pressing"));
    EXPECT_EQ(IndexReader(o.index).albums(AlbumQuery{.filter = AlbumFilter::better_pressing}).size(), 1u);
    const auto asked = dr_server.count("/");
    EXPECT_GE(asked, 1u);

    // Kept: a rescan asks nobody; --refresh-online asks again.
    services.clear();
    dr_server.clear();
    o.rescan = true;
    scan(o);
    EXPECT_EQ(services.count() + dr_server.count(), 0u);
    EXPECT_TRUE(IndexReader(o.index).albums()[0].better_pressing.has_value());
    o.refresh_online = true;
    scan(o);
    EXPECT_GE(dr_server.count("/"), 1u);

    // Offline: no request at all, and what was known stays.
    dr_server.clear();
    services.clear();
    o.offline = true;
    scan(o);
    EXPECT_EQ(services.count() + dr_server.count(), 0u);
    EXPECT_EQ(IndexReader(o.index).albums()[0].better_pressing->label, "Sony");
    lookup::set_service_timing({});
}

// An album whose tracks all lie in disc subfolders is identified with its
// own folder's name (which carries the catalogue number), not "Disco 1".
TEST(CollectionOnline, AnAlbumOfDiscFoldersIsIdentifiedByItsOwnFolder) {
    testsupport::TempDir dir;
    testsupport::TempDir made;
    libraryfixture::make_library(made / "lib", made / "work", 1.0);
    const fs::path album = dir / "lib" / "Relleno (1987) [SRCS-1234]";
    for (int disc = 1; disc <= 2; ++disc) {
        fs::create_directories(album / ("Disco " + std::to_string(disc)));
        const std::string track = "0" + std::to_string(disc) + ".flac";
        fs::copy_file(made / "lib" / "Padded" / ("CD" + std::to_string(disc)) / track,
                      album / ("Disco " + std::to_string(disc)) / track);
    }

    lookup::set_service_timing(fakes::quick_timing());
    fakes::FakeServer services;  // nothing known
    fakes::FakeServer dr_server;
    testsupport::ScopedEnv mb{"PELLORA_MUSICBRAINZ_URL", services.url()};
    testsupport::ScopedEnv caa{"PELLORA_COVERART_URL", services.url()};
    testsupport::ScopedEnv discogs{"PELLORA_DISCOGS_URL", services.url()};
    testsupport::ScopedEnv acoustid{"PELLORA_ACOUSTID_URL", services.url()};
    testsupport::ScopedEnv dr_url{"PELLORA_DR_DATABASE_URL", dr_server.url()};

    ScanOptions o;
    o.folders = {(dir / "lib").string()};
    o.index = dir / "index.sqlite";
    o.jobs = 2;
    scan(o);
    lookup::set_service_timing({});
    std::set<std::string> catnos;
    for (const fakes::Recorded& r : services.requests_to("/database/search"))
        if (!r.param("catno").empty()) catnos.insert(r.param("catno"));
    EXPECT_EQ(catnos, std::set<std::string>{"SRCS-1234"});
}

}  // namespace
