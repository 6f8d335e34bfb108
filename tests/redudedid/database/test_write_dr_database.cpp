// Storing a measured album: what reaches the database, which folders are
// stored, and what a failed store leaves behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/batch/write_dr_database.h"
#include "tests/redudedid/database/db_fixture.h"

using namespace redudedid;
using dbtest::count;
using dbtest::db;

namespace {

// Peak and RMS are the same for each file, and -0.25 and -14.5 have exact binary forms, so the
// Track rows can be compared with plain equality. Only the name, the DR value and the hash tell
// the files apart.
MeterTrackResult result(const std::string& name, int dr, const std::string& sha1) {
    MeterTrackResult r;
    r.file_name = name;
    r.ovra = dr;
    r.dB_peak = -0.25;
    r.dB_rms = -14.5;
    r.duration = "3:00";
    r.sha1 = sha1;
    r.fail = false;
    return r;
}

// Size, bit rate, sampling rate and bit depth are given as text here, while the first test reads
// them back as 64-bit integers; the conversion on the way to the table is thus under test. Keep
// them numeric if they are changed.
TrackMetadata tags(const std::string& name, std::optional<std::string> title) {
    TrackMetadata m;
    m.file_name = name;
    m.album = "The Album";
    m.artist = "The Artist";
    m.title = std::move(title);
    m.genre = "Jazz";
    m.track_nr = 2;
    m.date = "1972";
    m.size = "1000";
    m.bitrate = "900000";
    m.duration = 180.5;
    m.codec = "flac";
    m.sampling_rate = "96000";
    m.bit = "24";
    return m;
}

// An album of three measured files in `dir`: one tagged, one whose probe
// failed and one that was never probed.
DynamicRangeMeter measured_album(const std::string& dir, bool album_tag = true) {
    DynamicRangeMeter drm;
    drm.dir_name = dir;
    drm.ovra = 9;
    drm.res_list = {result("a.flac", 8, dbtest::sha(1)), result("b.flac", 10, dbtest::sha(2)),
                    result("c.flac", 11, dbtest::sha(3))};
    TrackMetadata a = tags("a.flac", "Opening");
    // The tag is removed here and the count is withheld below, so neither place can supply an
    // album title and only the folder is left.
    if (!album_tag) a.album.reset();
    drm.meta_data.track_map["a.flac"] = a;
    // The key is present with an empty value, whereas c.flac gets no key at all. The store tells
    // these apart: b.flac still becomes a Track row, c.flac does not.
    drm.meta_data.track_map["b.flac"] = std::nullopt;
    if (album_tag) drm.meta_data.album_counts["The Album"] = 1;
    drm.meta_data.artist_counts["The Artist"] = 1;
    drm.meta_data.disk_nr_list = {2};
    // This sets the flag and stores nothing yet. The folder test overwrites it with each case's
    // own flag.
    drm.write_to_local_db(true);
    return drm;
}

}  // namespace

TEST(WriteDrDatabase, StoresTheAlbumAndItsProbedTracks) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    const DynamicRangeMeter drm = measured_album("/music/The Album");
    // This function is called directly with coll_dir left unset; the collection check is tested
    // further down through write_to_local_database.
    write_to_local_dr_database(drm);

    // The title and disk number come from the metadata summary, and the hash must equal the one
    // the metadata object computes itself.
    EXPECT_EQ(db().query("select Title , disk_nr , sha1 from Album where Id = 1 ;").at(0),
              (db_row{std::string("The Album"), std::int64_t{2}, drm.meta_data.get_album_sha1()}));
    EXPECT_EQ(db().query("select Name from Artist a join Artist_Album l on l.IdArtist = a.Id ;"),
              (std::vector<db_row>{{std::string("The Artist")}}));
    // c.flac was never probed and is left out; b.flac keeps its file name.
    EXPECT_EQ(db().query("select Id , Title , track_nr , bit , sampling_rate , bitrate , size , "
                         "duration , rms , peak from Track order by Id ;"),
              (std::vector<db_row>{
                  {std::int64_t{0}, std::string("Opening"), std::int64_t{2}, std::int64_t{24},
                   std::int64_t{96000}, std::int64_t{900000}, std::int64_t{1000}, 180.5, -14.5,
                   -0.25},
                  {std::int64_t{1}, std::string("b.flac"), std::monostate{}, std::monostate{},
                   std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, -14.5,
                   -0.25}}));
    // These are the DR values of the single tracks, 8 and 10. The album's own 9 and the 11 of the
    // unstored c.flac must not appear among them.
    EXPECT_EQ(db().query("select DR from DR d join DR_Track l on l.IdDr = d.Id order by IdTrack ;"),
              (std::vector<db_row>{{std::int64_t{8}}, {std::int64_t{10}}}));
    // Both stored tracks are linked to the album, but only a.flac has tags, so the artist, date
    // and genre tables get one link each.
    EXPECT_EQ(count("Album_Track"), 2);
    EXPECT_EQ(count("Artist_Track"), 1);
    EXPECT_EQ(count("Date_Track"), 1);
    EXPECT_EQ(count("Genre_Track"), 1);
    // The failed probe has no codec: one nameless codec row.
    EXPECT_EQ(db().query("select count(*) from Codec where Name is null ;").at(0),
              (db_row{std::int64_t{1}}));
    EXPECT_FALSE(db().session_open());
}

TEST(WriteDrDatabase, AlbumWithoutTitleTakesTheFolderName) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    // The closing slash matters: std::filesystem gives an empty filename for such a path, so the
    // name has to be taken from the part before it.
    write_to_local_dr_database(measured_album("/music/Folder Name/", false));
    EXPECT_EQ(db().query("select Title from Album where Id = 1 ;").at(0),
              (db_row{std::string("Folder Name")}));
}

TEST(WriteDrDatabase, OnlyFoldersUnderTheCollectionAreStored) {
    testsupport::TempDir tree;
    std::filesystem::create_directories(tree / "music" / "a");
    std::filesystem::create_directories(tree / "music2" / "b");
    std::filesystem::create_directories(tree / "other" / "c");
    struct Case {
        std::string dir;
        std::string coll;
        bool flag;
        bool stored;
    };
    const std::string root = tree.path().string();
    // The last case begins with the text of the collection folder, yet it leads to other/c and
    // must be refused. A bare prefix comparison would accept it, so the ".." has to be resolved
    // first. The fifth case lies inside the collection and is kept out by the flag alone.
    const Case cases[] = {
        {root + "/other/c", "/", true, true},
        {root + "/music/a", root + "/music", true, true},
        {root + "/music2/b", root + "/music", true, true},  // a text prefix
        {root + "/other/c", root + "/music", true, false},
        {root + "/music/a", root + "/music", false, false},
        {root + "/music/../other/c", root + "/music", true, false},
    };
    for (const auto& c : cases) {
        // A new database for each case keeps the count to that case's tracks: 2 for a.flac and
        // b.flac, or 0.
        dbtest::DbFile file;
        ASSERT_TRUE(db().build_database());
        DynamicRangeMeter drm = measured_album(c.dir);
        drm.coll_dir = c.coll;
        drm.write_to_local_db(c.flag);
        write_to_local_database(drm);
        EXPECT_EQ(count("Track"), c.stored ? 2 : 0) << c.dir << " in " << c.coll;
    }
}

// An album measured from a list of files has no folder name; the current
// folder decides whether it belongs to the collection.
TEST(WriteDrDatabase, FilesListAlbumIsJudgedByTheCurrentFolder) {
    testsupport::TempDir tree;
    std::filesystem::create_directories(tree / "music" / "a");
    std::filesystem::create_directories(tree / "other");
    // The working folder is reported with symbolic links resolved. If the temporary folder were
    // reached through a link, the uncanonical root would not be a prefix of it and the second case
    // would fail.
    const std::string root = std::filesystem::canonical(tree.path()).string();
    struct Case {
        std::string cwd;
        std::string coll;
        bool stored;
    };
    const Case cases[] = {
        {root + "/other", "/", true},
        {root + "/music/a", root + "/music", true},
        {root + "/other", root + "/music", false},
    };
    const auto before = std::filesystem::current_path();
    for (const auto& c : cases) {
        dbtest::DbFile file;
        ASSERT_TRUE(db().build_database());
        DynamicRangeMeter drm = measured_album("");
        drm.coll_dir = c.coll;
        // The working folder belongs to the whole process, so it is changed just around the store
        // and put back before the count and the next case.
        std::filesystem::current_path(c.cwd);
        write_to_local_database(drm);
        std::filesystem::current_path(before);
        EXPECT_EQ(count("Track"), c.stored ? 2 : 0) << c.cwd << " in " << c.coll;
    }
}

TEST(WriteDrDatabase, FailedStoreReportsOneLineAndFreesTheSession) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    // The trigger lets the store begin and then aborts it at the first link between album and
    // track, which tests the undoing of a store that is already under way.
    db().query("create trigger refuse before insert on Album_Track "
               "begin select raise ( abort , 'refused by the test' ) ; end ;");
    DynamicRangeMeter drm = measured_album("/music/x");
    drm.coll_dir = "/";

    testing::internal::CaptureStderr();
    write_to_local_database(drm);
    const std::string err = testing::internal::GetCapturedStderr();
    // The whole text is compared, down to the space before the line break, so a second line of
    // output would fail the test too.
    EXPECT_EQ(err,
              "Error: The album of \"/music/x\" was not stored in the local DR database: "
              "database.commit_insert_session the results were not stored: refused by the test \n");
    EXPECT_FALSE(db().session_open());
    // No track may survive the failure. The expected Album count is 1 rather than 0, so an empty
    // Album table is not the sign of a completed rollback.
    EXPECT_EQ(count("Track"), 0);
    EXPECT_EQ(count("Album"), 1);

    db().query("drop trigger refuse ;");
    // The same album is stored again once the trigger is gone; leftovers of the first attempt or
    // an open session would show here.
    write_to_local_database(drm);
    EXPECT_EQ(count("Track"), 2);
}

TEST(WriteDrDatabase, MissingDatabaseIsReportedNotThrown) {
    dbtest::DbFile file;  // never built
    DynamicRangeMeter drm = measured_album("/music/x");
    drm.coll_dir = "/";
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(write_to_local_database(drm));
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the start of SQLite's message is matched, so the test does not depend on which table is
    // missed first.
    EXPECT_NE(err.find("was not stored in the local DR database: no such table"),
              std::string::npos)
        << err;
    EXPECT_FALSE(db().session_open());
}
