// Runs threads: the collection scan's workers and its identifier.
//
// The engine end to end on a small made-up library: every album gets its
// verdict, disc subfolders join their album, the index knows what changed
// (unchanged files are not opened, moved files are not measured again,
// files of an older analysis are, removed files leave), the review mark
// survives a rescan, and the queries filter as the window asks.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "collection/collection.h"
#include "collection/index/index_store.h"
#include "collection/measure/analysis_version.h"
#include "lookup/measuring/loudness_blocks.h"
#include "tests/collection/library_fixture.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace collection;

class CollectionLibrary : public libraryfixture::LibraryTest {
protected:
    fs::path index() const { return dir / "data" / "collection.sqlite"; }

    ScanSummary run(bool rescan = false) {
        ScanOptions o;
        o.folders = {lib().string()};
        o.index = index();
        o.offline = true;
        o.jobs = 2;
        o.rescan = rescan;
        o.on_album = [this](const AlbumRow& a) { albums_seen.insert(a.folder); };
        return scan(o);
    }
    AlbumRow album(const std::string& name) const {
        for (AlbumRow& a : IndexReader(index()).albums({AlbumFilter::all, std::nullopt, "", true}))
            if (a.folder == (lib() / name).string()) return a;
        ADD_FAILURE() << "no album " << name;
        return {};
    }
    void sql(const std::string& statement) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(index().c_str(), &db), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    std::set<std::string> albums_seen;
};

TEST_F(CollectionLibrary, EachAlbumGetsItsVerdictAndFigures) {
    const ScanSummary s = run();
    EXPECT_EQ(s.files_measured, 8);
    EXPECT_EQ(s.files_failed, 0);
    EXPECT_TRUE(s.problems.empty()) << s.problems.front().message;
    EXPECT_EQ(albums_seen.size(), 4u);

    const auto all = IndexReader(index()).albums({AlbumFilter::all, std::nullopt, "", true});
    ASSERT_EQ(all.size(), 4u);
    for (const auto& expected : libraryfixture::albums()) {
        SCOPED_TRACE(expected.folder);
        const AlbumRow a = album(expected.folder);
        EXPECT_EQ(a.verdict, expected.verdict);
        EXPECT_EQ(a.track_count, 2);
        ASSERT_EQ(a.tracks.size(), 2u);
        if (expected.flag.empty()) {
            EXPECT_TRUE(a.flags.empty());
            EXPECT_FALSE(a.needs_attention());
        } else {
            EXPECT_EQ(a.flags, std::vector<std::string>{expected.flag});
            EXPECT_EQ(a.verdict_tracks, 2);
            EXPECT_EQ(a.verdict_text.rfind("2 de 2 pistas: ", 0), 0u) << a.verdict_text;
        }
        // The album's figures from its tracks: the meter's album DR, the
        // highest true peak, a loudness over all of them.
        ASSERT_TRUE(a.album_dr && a.tracks[0].dr && a.tracks[1].dr);
        EXPECT_EQ(*a.album_dr, static_cast<int>(std::nearbyint((*a.tracks[0].dr + *a.tracks[1].dr) / 2.0)));
        ASSERT_TRUE(a.true_peak && a.tracks[0].true_peak && a.tracks[1].true_peak);
        EXPECT_EQ(*a.true_peak, std::max(*a.tracks[0].true_peak, *a.tracks[1].true_peak));
        // The loudness gated over every block of the album, from the blocks
        // each track keeps in the index.
        std::vector<lookup::LoudnessBlocks> blocks;
        for (const TrackRow& t : a.tracks) {
            ASSERT_TRUE(t.loudness_blocks.has_value());
            const auto parsed = lookup::LoudnessBlocks::parse(*t.loudness_blocks);
            ASSERT_TRUE(parsed.has_value());
            EXPECT_GT(parsed->blocks(), 0u);
            blocks.push_back(*parsed);
        }
        const auto gated = lookup::album_loudness(blocks);
        ASSERT_TRUE(a.lufs && gated);
        EXPECT_NEAR(*a.lufs, *gated, 0.051);
        // The evidence quotes the tracks' own findings, kept in the index.
        if (expected.flag == "upsampled" || expected.flag == "padded") {
            ASSERT_TRUE(a.tracks[0].provenance.has_value());
            ASSERT_FALSE(a.tracks[0].provenance->evidence.empty());
            ASSERT_FALSE(a.evidence.empty());
            EXPECT_NE(a.evidence[0].find(a.tracks[0].provenance->evidence[0].text), std::string::npos) << a.evidence[0];
        }
        EXPECT_EQ(a.artist.value_or(""), "Artista " + expected.folder.substr(0, 1));
    }
    // Lossy formats carry no provenance analysis; the others do.
    EXPECT_FALSE(album("Lossy").tracks[0].provenance.has_value());
    EXPECT_TRUE(album("Lossy").tracks[0].lossy);
    EXPECT_EQ(album("Genuine").format, "FLAC 24/96");
    // The worst first: three flagged albums before the clean one.
    EXPECT_EQ(all.back().folder, (lib() / "Genuine").string());
}

TEST_F(CollectionLibrary, TheIndexKnowsWhatChanged) {
    run();
    // Nothing changed: nothing is opened.
    ScanSummary s = run();
    EXPECT_EQ(s.files_measured, 0);
    EXPECT_EQ(s.files_unchanged, 8);

    // A file moved to a new album: known by its bytes, not measured again.
    fs::create_directories(lib() / "Moved");
    fs::rename(lib() / "Genuine" / "02.flac", lib() / "Moved" / "02.flac");
    s = run();
    EXPECT_EQ(s.files_moved, 1);
    EXPECT_EQ(s.files_measured, 0);
    EXPECT_EQ(album("Genuine").track_count, 1);
    EXPECT_EQ(album("Moved").track_count, 1);

    // A file measured by an older analysis is measured again.
    sql("UPDATE files SET analysis_version = " + std::to_string(analysis_version() - 1) + " WHERE path LIKE '%/Upsampled/01.flac'");
    s = run();
    EXPECT_EQ(s.files_measured, 1);

    // A changed file is measured again; a removed one leaves the index,
    // and so does an album left empty.
    fs::remove(lib() / "Moved" / "02.flac");
    fs::copy_file(lib() / "Genuine" / "01.flac", lib() / "Padded" / "CD1" / "01.flac", fs::copy_options::overwrite_existing);
    s = run();
    EXPECT_EQ(s.files_removed, 1);
    EXPECT_EQ(s.files_measured, 1);
    EXPECT_EQ(album("Padded").verdict_tracks, 1);
    for (const AlbumRow& a : IndexReader(index()).albums()) EXPECT_NE(a.folder, (lib() / "Moved").string());

    // --rescan measures everything again.
    s = run(true);
    EXPECT_EQ(s.files_measured, 7);
}

TEST_F(CollectionLibrary, AnIndexOfTheFirstSchemaIsUpgradedAndMeasuredAgain) {
    run();
    const double lufs = album("Genuine").lufs.value_or(0);
    // As the first schema had it: no blocks, the first analysis version.
    sql("ALTER TABLE files DROP COLUMN loudness_blocks; UPDATE files SET analysis_version = 1; PRAGMA user_version = 1");
    // A reader still opens it: the album keeps the figures it has.
    EXPECT_FALSE(album("Genuine").tracks[0].loudness_blocks.has_value());
    EXPECT_EQ(album("Genuine").lufs.value_or(0), lufs);
    const ScanSummary s = run();
    EXPECT_EQ(s.files_measured, 8);
    EXPECT_TRUE(album("Genuine").tracks[0].loudness_blocks.has_value());
    EXPECT_EQ(album("Genuine").lufs.value_or(0), lufs);
    EXPECT_EQ(run().files_unchanged, 8);
}

TEST_F(CollectionLibrary, AReviewKeepsItsVerdictsButNoLongerFlags) {
    run();
    const std::string folder = (lib() / "Upsampled").string();
    EXPECT_TRUE(mark_reviewed(index(), folder + "/", "ripeado por mí del CD"));
    EXPECT_FALSE(mark_reviewed(index(), (lib() / "Nowhere").string(), ""));
    run(true);
    AlbumRow a = album("Upsampled");
    EXPECT_TRUE(a.reviewed);
    EXPECT_EQ(a.review_note, "ripeado por mí del CD");
    EXPECT_EQ(a.verdict, "upsampled");
    EXPECT_FALSE(a.needs_attention());

    IndexReader reader(index());
    EXPECT_EQ(reader.albums(AlbumQuery{.filter = AlbumFilter::reviewed}).size(), 1u);
    EXPECT_EQ(reader.albums(AlbumQuery{.filter = AlbumFilter::suspicious}).size(), 2u);  // padded and lossy
    EXPECT_TRUE(unmark_reviewed(index(), folder));
    EXPECT_EQ(reader.albums(AlbumQuery{.filter = AlbumFilter::suspicious}).size(), 3u);
}

TEST_F(CollectionLibrary, QueriesFilterAndSearch) {
    run();
    IndexReader reader(index());
    struct Case {
        AlbumQuery query;
        std::set<std::string> folders;
    };
    const int genuine_dr = album("Genuine").album_dr.value_or(0);
    const std::vector<Case> cases{
        {AlbumQuery{.filter = AlbumFilter::all}, {"Genuine", "Upsampled", "Padded", "Lossy"}},
        {AlbumQuery{.filter = AlbumFilter::suspicious}, {"Upsampled", "Padded", "Lossy"}},
        {AlbumQuery{.filter = AlbumFilter::better_pressing}, {}},
        {AlbumQuery{.filter = AlbumFilter::errors}, {}},
        {AlbumQuery{.filter = AlbumFilter::all, .search = "relleno"}, {"Padded"}},
        {AlbumQuery{.filter = AlbumFilter::all, .search = "ARTISTA L"}, {"Lossy"}},
        {AlbumQuery{.filter = AlbumFilter::all, .search = "%"}, {}},
        {AlbumQuery{.filter = AlbumFilter::all, .dr_below = genuine_dr + 1, .search = "Genuino"}, {"Genuine"}},
        {AlbumQuery{.filter = AlbumFilter::all, .dr_below = genuine_dr, .search = "Genuino"}, {}},
    };
    for (const Case& c : cases) {
        std::set<std::string> got;
        for (const AlbumRow& a : reader.albums(c.query)) got.insert(fs::path(a.folder).filename().string());
        EXPECT_EQ(got, c.folders) << "search '" << c.query.search << "'";
    }
    const auto albums = reader.albums();
    ASSERT_FALSE(albums.empty());
    EXPECT_EQ(reader.tracks(albums.front().id).size(), 2u);
}

TEST(CollectionIndex, BusyDamagedAndNewerIndexesAreRefusedUntouched) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "empty");
    ScanOptions o;
    o.folders = {(dir / "empty").string()};
    o.offline = true;

    o.index = dir / "busy.sqlite";
    {
        ScanLock held(o.index);
        EXPECT_TRUE(index_busy(o.index));
        try {
            scan(o);
            ADD_FAILURE() << "a second scan ran";
        } catch (const IndexError& e) {
            EXPECT_EQ(e.kind(), IndexError::Kind::busy);
        }
        EXPECT_FALSE(fs::exists(o.index));
    }
    EXPECT_FALSE(index_busy(o.index));

    struct Case {
        const char* name;
        std::string bytes;
        IndexError::Kind kind;
    };
    // A later schema: a real index whose version says so.
    o.index = dir / "newer.sqlite";
    scan(o);
    {
        sqlite3* db = nullptr;
        sqlite3_open(o.index.c_str(), &db);
        sqlite3_exec(db, "PRAGMA user_version = 99", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    const std::vector<Case> cases{
        {"damaged.sqlite", std::string(8192, 'x'), IndexError::Kind::damaged},
        {"newer.sqlite", testsupport::read_file(o.index), IndexError::Kind::newer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        o.index = dir / c.name;
        testsupport::write_file(o.index, c.bytes);
        for (int reader = 0; reader < 2; ++reader) {
            try {
                if (reader)
                    IndexReader{o.index};
                else
                    scan(o);
                ADD_FAILURE() << "opened";
            } catch (const IndexError& e) {
                EXPECT_EQ(e.kind(), c.kind) << e.what();
                EXPECT_NE(std::string(e.what()), "");
            }
        }
        EXPECT_EQ(testsupport::read_file(o.index), c.bytes);
    }
    // The index and its folder are the owner's alone.
    o.index = dir / "private" / "collection.sqlite";
    scan(o);
    EXPECT_EQ(fs::status(o.index).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(o.index.parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
