// The database file, its validity check and insert sessions.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/redudedid/database/db_fixture.h"

using namespace redudedid;
using dbtest::count;
using dbtest::db;
using dbtest::sha;

namespace {

// Returns the first column of the first row. A query that finds no row makes at(0) throw, which
// fails the test, so a wrong where clause cannot pass as a zero.
std::int64_t int_at(const std::string& sql, const std::vector<db_value>& params = {}) {
    return db_value_int(db().query(sql, params).at(0).at(0)).value();
}

// Text counterpart of int_at, with the same failure on an empty result. Looking a value up by
// itself is therefore a real check: the row must match before its text is compared.
std::string text_at(const std::string& sql, const std::vector<db_value>& params = {}) {
    return db_value_text(db().query(sql, params).at(0).at(0));
}

}  // namespace

// The ids in the session tests below rest on the rows checked here. Album already holds Id 0 and
// Codec holds 1 to 8, so the first stored album gets 1 and the first new codec 9, while tables
// that start empty hand out 0 first.
TEST(DatabaseBuild, FreshFileHoldsSchemaAndFixedRows) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    // SQLite raises this counter when the schema changes, so adding or dropping a table in
    // build_database moves the number. MisuseIsRefusedWithItsMessage expects the same 21.
    EXPECT_EQ(int_at("pragma schema_version;"), 21);
    EXPECT_EQ(db().db_version(), 1);
    EXPECT_TRUE(db().is_db_valid());

    const auto album = db().query("select Id , Title , sha1 , disk_nr from Album ;");
    ASSERT_EQ(album.size(), 1u);
    // std::monostate is how a row shows SQL null: the fixed album has no disc number.
    EXPECT_EQ(album[0], (db_row{std::int64_t{0}, std::string("None"),
                               std::string(40, '0'), std::monostate{}}));

    const auto codecs = db().query("select Id , Name from Codec order by Id ;");
    const std::vector<std::string> names{"wav", "mp3", "flac", "mp4", "ogg", "ac3", "wma", "ape"};
    ASSERT_EQ(codecs.size(), names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        // Codec ids follow this list counting from 1, so flac, the third name, is 3. Reordering
        // the list would change the IdCodec that IdsStartAfterTheFixedRows expects.
        EXPECT_EQ(codecs[i][0], db_value{static_cast<std::int64_t>(i + 1)});
        EXPECT_EQ(codecs[i][1], db_value{names[i]});
    }
    for (const char* table : {"Artist", "Track", "DR", "Date", "Genre", "DR_Track",
                              "Codec_Track", "DR_Album", "Genre_Track", "Date_Track",
                              "Artist_Track", "Artist_Album", "Album_Track"})
        EXPECT_EQ(count(table), 0) << table;
}

// The refusal comes from running the statement, as sqlite_error, and not from a check on
// db_version().
TEST(DatabaseBuild, VersionRowMustBePositive) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    EXPECT_THROW(db().query("insert into Db_Version ( Version ) values ( 0 ) ;"), sqlite_error);
}

TEST(DatabaseValidity, FilesThatAreNotADatabase) {
    struct Case {
        const char* name;
        std::optional<std::string> content;  // nullopt: no file at all
    };
    const Case cases[] = {
        {"missing file", std::nullopt},
        {"empty file", std::string()},
        {"text file", std::string("this is not a database\n")},
        {"sqlite file without the tables", std::string("__sqlite__")},
    };
    // Each case gets its own DbFile, so no file from the case before is left where the next one
    // looks.
    for (const auto& c : cases) {
        dbtest::DbFile file;
        // The marker is never written out as content. It has to be tested before the general
        // branch, or this case would become a second text file. Running any create statement
        // through query() makes the file, here a proper SQLite one that holds only a foreign
        // table.
        if (c.content && *c.content == "__sqlite__") {
            db().query("create table x ( a ) ;");
        } else if (c.content) {
            testsupport::write_file(file.path(), *c.content);
        }
        EXPECT_FALSE(db().is_db_valid()) << c.name;
        // The check never creates the file it looks for.
        EXPECT_EQ(std::filesystem::exists(file.path()), c.content.has_value()) << c.name;
    }
}

// SQLite accepts a file of zero bytes as a database without tables, so the query succeeds and
// gives 0, against 21 for a built one.
TEST(DatabaseValidity, EmptyFileHasSchemaVersionZero) {
    dbtest::DbFile file;
    testsupport::write_file(file.path(), "");
    EXPECT_EQ(int_at("pragma schema_version;"), 0);
}

TEST(DatabaseSession, IdsStartAfterTheFixedRows) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    db().open_insert_session();
    // Id 0 belongs to the fixed "None" album.
    EXPECT_EQ(db().insert_album(dbtest::album(1, 10)), 1);
    auto t = dbtest::track(1, 10, sha(1, 'a'));
    // A codec outside the eight fixed names gets a row of its own, with the next Id, 9.
    t.codec = "opus";
    EXPECT_EQ(db().insert_track(t), 0);
    EXPECT_EQ(db().insert_track(dbtest::track(2, 11, sha(1, 'a'))), 1);
    db().commit_insert_session();

    EXPECT_EQ(int_at("select Id from Artist where Name = 'Artist' ;"), 0);
    EXPECT_EQ(int_at("select Id from Codec where Name = 'opus' ;"), 9);
    EXPECT_EQ(int_at("select Id from Genre ;"), 0);
    EXPECT_EQ(int_at("select Id from Date where Date = 1999 ;"), 0);
    // The album's DR 10 came first, then track DR 11.
    EXPECT_EQ(int_at("select Id from DR where DR = 10 ;"), 0);
    // Both tracks and the album share DR rows by value: album DR 10 makes row 0, track 1 with DR
    // 10 reuses it, and track 2 with DR 11 makes row 1.
    EXPECT_EQ(int_at("select Id from DR where DR = 11 ;"), 1);
    // The fixed album and the one stored here.
    EXPECT_EQ(count("Album"), 2);
    EXPECT_EQ(count("Album_Track"), 2);
    EXPECT_EQ(int_at("select IdAlbum from Album_Track where IdTrack = 1 ;"), 1);
    // IdTrack 1 is the second track, which kept the builder's codec "flac".
    EXPECT_EQ(int_at("select IdCodec from Codec_Track where IdTrack = 1 ;"), 3);
    EXPECT_EQ(int_at("select IdArtist from Artist_Album where IdAlbum = 1 ;"), 0);
    EXPECT_EQ(int_at("select IdDr from DR_Album where IdAlbum = 1 ;"), 0);
}

TEST(DatabaseSession, StoredColumnsKeepTheirValues) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    dbtest::store_album(1, 12, {12});
    // The builder gives bit, bitrate, sampling_rate and size as text, yet they come back as
    // integers. The row comparison covers the type of each value as well as its content.
    const auto row = db().query(
        "select Title , track_nr , rms , peak , duration , bit , bitrate , sampling_rate , "
        "size , sha1 from Track ;");
    ASSERT_EQ(row.size(), 1u);
    EXPECT_EQ(row[0], (db_row{std::string("Track 0"), std::int64_t{0}, -15.25, -0.5, 180.0,
                              std::int64_t{16}, std::int64_t{1411200}, std::int64_t{44100},
                              std::int64_t{123456}, sha(0)}));
    EXPECT_EQ(db().query("select disk_nr , Title from Album where Id = 1 ;").at(0),
              (db_row{std::int64_t{1}, std::string("Album 1")}));
}

// Entries whose sha1 is already stored get their old ids back: 1 for the album, 0 to 2 for the
// tracks. Comparing full dumps also catches extra link rows, which the returned ids would not
// show.
TEST(DatabaseSession, SameFolderTwiceStoresNothingNew) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    dbtest::store_album(1, 12, {11, 12, 13});
    const auto before = db().dump_statements();

    db().open_insert_session();
    EXPECT_EQ(db().insert_album(dbtest::album(1, 12)), 1);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(db().insert_track(dbtest::track(i, 11 + i, sha(1, 'a'))), i);
    db().commit_insert_session();
    EXPECT_EQ(db().dump_statements(), before);
}

TEST(DatabaseSession, ValuesAreSharedAcrossSessions) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    dbtest::store_album(1, 12, {12, 12}, 0);
    // Track numbers start at 10 to keep the sha1 keys apart from tracks 0 and 1. With a repeated
    // key the track would count as already stored, and DR_Track would hold fewer than the three
    // links expected below.
    dbtest::store_album(2, 12, {12}, 10);
    EXPECT_EQ(count("DR"), 1);
    EXPECT_EQ(count("Artist"), 1);
    EXPECT_EQ(count("Genre"), 1);
    EXPECT_EQ(count("Date"), 1);
    EXPECT_EQ(int_at("select count(*) from DR_Track where IdDr = 0 ;"), 3);
    EXPECT_EQ(int_at("select count(*) from DR_Album where IdDr = 0 ;"), 2);
}

// The link is found through album_sha1, which equals the key of the album stored in the earlier
// session. The new track gets Id 1 after the stored track 0, and Album stays at two rows, the
// fixed one included.
TEST(DatabaseSession, NewTrackOfAStoredAlbumLinksToIt) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    dbtest::store_album(1, 12, {12});
    db().open_insert_session();
    EXPECT_EQ(db().insert_album(dbtest::album(1, 12)), 1);
    EXPECT_EQ(db().insert_track(dbtest::track(5, 9, sha(1, 'a'))), 1);
    db().commit_insert_session();
    EXPECT_EQ(int_at("select IdAlbum from Album_Track where IdTrack = 1 ;"), 1);
    EXPECT_EQ(count("Album"), 2);
}

TEST(DatabaseSession, AbsentValuesLeaveOutTheirLinks) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    db().open_insert_session();
    // An album_sha1 that matches no album is not an error; the track is stored without an
    // Album_Track row.
    auto t = dbtest::track(1, 8, sha(9, 'a'), std::nullopt);  // album never given
    t.genre.reset();
    t.date.reset();
    t.track_nr.reset();
    t.size.reset();
    db().insert_track(t);
    db().commit_insert_session();
    for (const char* table : {"Artist_Track", "Genre_Track", "Date_Track", "Album_Track"})
        EXPECT_EQ(count(table), 0) << table;
    // DR and codec were still set, so their links remain.
    EXPECT_EQ(count("DR_Track"), 1);
    EXPECT_EQ(count("Codec_Track"), 1);
    EXPECT_EQ(db().query("select track_nr , size from Track ;").at(0),
              (db_row{std::monostate{}, std::monostate{}}));
}

TEST(DatabaseSession, DatesBecomeWholeYears) {
    // Fractions are cut off, not rounded (1987.9 gives 1987), and spaces around the number are
    // ignored. Text that is not a number as a whole gives no year, so a full date such as
    // 2001-05-03 is dropped and not shortened to 2001.
    const std::pair<std::string, std::optional<std::int64_t>> cases[] = {
        {"1999", 1999}, {"2001.0", 2001}, {"1987.9", 1987}, {" 1970 ", 1970},
        {"abc", std::nullopt}, {"", std::nullopt}, {"2001-05-03", std::nullopt},
    };
    for (const auto& [text, year] : cases) EXPECT_EQ(date_to_year(text), year) << text;

    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    db().open_insert_session();
    auto a = dbtest::track(1, 8, "");
    a.date = "2001.0";
    auto b = dbtest::track(2, 8, "");
    b.date = "2001";
    auto c = dbtest::track(3, 8, "");
    c.date = "unknown";
    db().insert_track(a);
    db().insert_track(b);
    db().insert_track(c);
    db().commit_insert_session();
    // "2001.0" and "2001" become the same year and share one row. "unknown" adds neither a row nor
    // a link, hence two links for three tracks.
    EXPECT_EQ(db().query("select Date from Date ;"), (std::vector<db_row>{{std::int64_t{2001}}}));
    EXPECT_EQ(count("Date_Track"), 2);
}

// Tracks without a codec share one nameless row within a session, but the next session does not
// reuse it: four tracks in two sessions leave two such rows, the first at Id 9.
TEST(DatabaseSession, UnknownCodecAddsANamelessRowPerSession) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    for (int session = 0; session < 2; ++session) {
        db().open_insert_session();
        for (int i = 0; i < 2; ++i) {
            auto t = dbtest::track(session * 10 + i, 8, "");
            t.codec.reset();
            db().insert_track(t);
        }
        db().commit_insert_session();
    }
    EXPECT_EQ(int_at("select count(*) from Codec where Name is null ;"), 2);
    EXPECT_EQ(int_at("select min( Id ) from Codec where Name is null ;"), 9);
}

// Unlike a track stored by an earlier session, a repeat within the session gets a new id, 1, and
// replaces the first record. Id 0 then belongs to no track, so ids can have gaps.
TEST(DatabaseSession, SameTrackTwiceInOneSessionKeepsTheLastRecord) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    db().open_insert_session();
    EXPECT_EQ(db().insert_track(dbtest::track(1, 8, "")), 0);
    auto again = dbtest::track(1, 9, "");
    again.title = "Second";
    EXPECT_EQ(db().insert_track(again), 1);
    db().commit_insert_session();
    EXPECT_EQ(db().query("select Id , Title from Track ;"),
              (std::vector<db_row>{{std::int64_t{1}, std::string("Second")}}));
}

TEST(DatabaseSession, MisuseIsRefusedWithItsMessage) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    // Returns the text of the database_error, or "no error" when the call goes through, so a
    // missing refusal shows up as a plain string mismatch.
    auto message = [](auto&& call) {
        try {
            call();
        } catch (const database_error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    EXPECT_EQ(message([] { db().insert_track(dbtest::track(1, 8, "")); }),
              "Error: database.insert_track the insert session has not been opened !");
    EXPECT_EQ(message([] { db().commit_insert_session(); }),
              "Error: database.commit_insert_session the session has not been opened !");
    db().open_insert_session();
    db().insert_track(dbtest::track(1, 8, ""));
    EXPECT_EQ(message([] { db().open_insert_session(); }),
              "Error: database.open_insert_session session already opened !");
    EXPECT_EQ(message([] { db().build_database(); }),
              "Error: database.build_database It's impossible to build the database during an "
              "insertion !");
    // db() already holds the one instance allowed, so the constructor itself throws.
    EXPECT_EQ(message([] { dr_database second; }),
              "Error: database.dr_database the database object is not unique !");
    // The session survived every refusal.
    db().commit_insert_session();
    EXPECT_EQ(count("Track"), 1);
    // An unchanged counter shows that the refused build left the schema alone.
    EXPECT_EQ(int_at("pragma schema_version;"), 21);
}

// DbFile only sets the path, so there is no database to open. The failed call must not leave the
// session marked as open, or the next open_insert_session would be refused as already opened.
TEST(DatabaseSession, OpeningOnAMissingDatabaseLeavesNoSession) {
    dbtest::DbFile file;
    EXPECT_THROW(db().open_insert_session(), sqlite_error);
    EXPECT_FALSE(db().session_open());
}

TEST(DatabaseSession, AwkwardTextIsStoredUnchanged) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    const std::string nasty[] = {
        "Don't Stop; \"Believin'\"",
        "x'); drop table Track; --",
        "Sigur Rós – Ágætis byrjun",
        "Мумий Тролль",
        "東京事変",
    };
    db().open_insert_session();
    album_entry a = dbtest::album(1, 7, nasty[0]);
    a.title = nasty[1];
    db().insert_album(a);
    // Shifting the index sends every string through artist, title and genre: track 4 has artist
    // nasty[4], title nasty[0] and genre nasty[1].
    for (int i = 0; i < 5; ++i) {
        auto t = dbtest::track(i, 7, a.sha1, nasty[i]);
        t.title = nasty[(i + 1) % 5];
        t.genre = nasty[(i + 2) % 5];
        db().insert_track(t);
    }
    db().commit_insert_session();
    // The count also shows that the text with "drop table Track" was stored as data and did not
    // run.
    EXPECT_EQ(count("Track"), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(text_at("select Name from Artist where Name = ? ;", {nasty[i]}), nasty[i]);
        EXPECT_EQ(text_at("select Title from Track where sha1 = ? ;", {sha(i)}),
                  nasty[(i + 1) % 5]);
        EXPECT_EQ(text_at("select Name from Genre where Name = ? ;", {nasty[i]}), nasty[i]);
    }
    EXPECT_EQ(text_at("select Title from Album where Id = 1 ;"), nasty[1]);
}
