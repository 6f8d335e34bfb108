// The canned queries and the tables the query runner makes of them.
#include <gtest/gtest.h>

#include <algorithm>

#include "redudedid/database/database_utils.h"
#include "redudedid/database/query.h"
#include "tests/redudedid/database/db_fixture.h"

using namespace redudedid;
using dbtest::db;
using dbtest::sha;

namespace {

// `album_no` must be the number given to dbtest::album, because the shared SHA-1 text ties the
// track to its album. Without an artist or date the track gets no link to one.
track_entry make_track(int n, int dr, int album_no, std::optional<std::string> artist,
                       const std::string& codec, std::optional<std::string> date) {
    track_entry t = dbtest::track(n, dr, sha(album_no, 'a'), std::move(artist));
    t.codec = codec;
    t.date = std::move(date);
    return t;
}

// Album 1 "Alpha" by A (DR 12): tracks of DR 11, 12, 13, flac, 1999.
// Album 2 "Beta" by B (DR 8): tracks of DR 8 and -1, mp3, 2005, and one of
// DR 14 without an artist. Album 3 "Gamma" has no album artist.
class QueryFixture : public ::testing::Test {
protected:
    // One session per album, in a fixed order, so the ids the tests expect are known: tracks get 0
    // to 5 as they are inserted, and the albums 1 to 3 after the build's own row.
    void SetUp() override {
        ASSERT_TRUE(db().build_database());
        db().open_insert_session();
        album_entry a1 = dbtest::album(1, 12, "A");
        a1.title = "Alpha";
        db().insert_album(a1);
        db().insert_track(make_track(0, 11, 1, "A", "flac", "1999"));
        db().insert_track(make_track(1, 12, 1, "A", "flac", "1999"));
        db().insert_track(make_track(2, 13, 1, "A", "flac", "1999"));
        db().commit_insert_session();

        db().open_insert_session();
        album_entry a2 = dbtest::album(2, 8, "B");
        a2.title = "Beta";
        db().insert_album(a2);
        // Starting at 10 keeps the SHA-1s apart from those of album 1. The stored ids do not
        // follow these numbers: this track gets Id 3.
        db().insert_track(make_track(10, 8, 2, "B", "mp3", "2005"));
        db().insert_track(make_track(11, -1, 2, "B", "mp3", "2005"));
        db().insert_track(make_track(12, 14, 2, std::nullopt, "mp3", std::nullopt));
        db().commit_insert_session();

        db().open_insert_session();
        // This album has no tracks and no artist, so an album list that needs an artist must leave
        // it out.
        album_entry a3 = dbtest::album(3, 5, std::nullopt);
        a3.title = "Gamma";
        db().insert_album(a3);
        db().commit_insert_session();
    }

    dbtest::DbFile file_;
};

// Turns one column into text in row order, so a single comparison checks both the values and the
// sorting.
std::vector<std::string> column(const std::vector<db_named_row>& rows, const std::string& key) {
    std::vector<std::string> out;
    for (const auto& r : rows) out.push_back(db_value_text(named_value(r, key)));
    return out;
}

using Strings = std::vector<std::string>;

}  // namespace

TEST_F(QueryFixture, TrackListsKeepLinkedTracksIncludingNegativeValues) {
    query_top_dr top;
    const auto rows = top.exec_query();
    // The DR 14 track would come first but is missing, as it has no artist to link to. The -1
    // stays in.
    EXPECT_EQ(column(rows, "DR"), (Strings{"13", "12", "11", "8", "-1"}));
    EXPECT_EQ(column(rows, "Album"), (Strings{"Alpha", "Alpha", "Alpha", "Beta", "Beta"}));
    EXPECT_EQ(column(rows, "id"), (Strings{"2", "1", "0", "3", "4"}));
    EXPECT_EQ(top.get_col_keys(), (Strings{"DR", "Title", "Artist", "Album"}));

    query_worst_dr worst;
    EXPECT_EQ(column(worst.exec_query(), "DR"), (Strings{"-1", "8", "11", "12", "13"}));
}

TEST_F(QueryFixture, AlbumListsLeaveOutAlbumsWithoutArtistAndThePlaceholder) {
    query_top_albums_dr top;
    // Gamma and the build's own album row have no artist, so two of the four rows in Album remain.
    EXPECT_EQ(column(top.exec_query(), "Album_Title"), (Strings{"Alpha", "Beta"}));
    query_worst_albums_dr worst;
    const auto rows = worst.exec_query();
    EXPECT_EQ(column(rows, "Album_Title"), (Strings{"Beta", "Alpha"}));
    EXPECT_EQ(column(rows, "Artist"), (Strings{"B", "A"}));
    EXPECT_EQ(column(rows, "id"), (Strings{"2", "1"}));
}

TEST_F(QueryFixture, LimitsAsSQLiteReadsThem) {
    // Five of the six stored tracks are linked. 0 gives no rows, a negative limit means no limit,
    // and a limit above the count gives what there is.
    const std::pair<std::int64_t, std::size_t> cases[] = {{0, 0}, {2, 2}, {-1, 5}, {100, 5}};
    for (const auto& [limit, rows] : cases) {
        query_top_dr q;
        q.set_limit(limit);
        EXPECT_EQ(q.get_limit(), limit);
        EXPECT_EQ(q.exec_query().size(), rows) << limit;
    }
}

TEST_F(QueryFixture, ArtistListNeedsTheMinimumTrackCount) {
    query_top_artists q;
    EXPECT_EQ(q.get_min_track(), 10);
    // The artists have 3 and 2 tracks, both below the default of 10.
    EXPECT_TRUE(q.exec_query().empty());
    q.set_min_track(1);
    const auto rows = q.exec_query();
    EXPECT_EQ(column(rows, "Artist"), (Strings{"A", "B"}));
    // B's mean holds the -1 track: (8 - 1) / 2.
    EXPECT_EQ(column(rows, "Mean_DR"), (Strings{"12", "3.5"}));
    EXPECT_EQ(column(rows, "Track_Count"), (Strings{"3", "2"}));
    q.set_min_track(3);
    // The minimum is inclusive: A has exactly 3 tracks and stays.
    EXPECT_EQ(column(q.exec_query(), "Artist"), (Strings{"A"}));
}

TEST_F(QueryFixture, ArtistsOfTheSameNameAreOneGroup) {
    db().query("insert into Artist ( Id , Name ) values ( 50 , 'A' ) ;");
    // Moves one of A's three tracks to a second artist row with the same name. Grouping by id
    // would give counts of 2 and 1; the expected 3 needs grouping by name.
    db().query("update Artist_Track set IdArtist = 50 where IdTrack = 2 ;");
    query_top_artists q;
    q.set_min_track(1);
    const auto rows = q.exec_query();
    EXPECT_EQ(column(rows, "Artist"), (Strings{"A", "B"}));
    EXPECT_EQ(column(rows, "Track_Count"), (Strings{"3", "2"}));
}

TEST_F(QueryFixture, HistogramYearsAndCodecs) {
    query_dr_histogram hist;
    const auto h = hist.exec_query();
    // The -1 is left out here, while the DR 14 track counts although it has no artist.
    EXPECT_EQ(column(h, "DR"), (Strings{"8", "11", "12", "13", "14"}));
    EXPECT_EQ(column(h, "Freq"), (Strings{"1", "1", "1", "1", "1"}));

    query_date_dr_evolution evol;
    const auto e = evol.exec_query();
    EXPECT_EQ(column(e, "Date"), (Strings{"1999", "2005"}));
    // 2005 gives 8: the -1 is not part of the mean, which would otherwise be 3.5, and the DR 14
    // track has no date. The codec means below do include the -1.
    EXPECT_EQ(column(e, "Mean"), (Strings{"12", "8"}));

    query_dr_codec codec;
    const auto c = codec.exec_query();
    EXPECT_EQ(column(c, "Codec"), (Strings{"flac", "mp3"}));
    EXPECT_EQ(column(c, "Mean_DR"), (Strings{"12", "7"}));  // (8 - 1 + 14) / 3
    EXPECT_EQ(column(c, "Codec_Freq"), (Strings{"3", "3"}));
}

TEST_F(QueryFixture, LimitDoesNotTouchTheUnlimitedQueries) {
    std::vector<std::unique_ptr<query>> qs;
    qs.push_back(std::make_unique<query_dr_histogram>());
    qs.push_back(std::make_unique<query_date_dr_evolution>());
    qs.push_back(std::make_unique<query_dr_codec>());
    for (auto& q : qs) {
        const auto all = q->exec_query().size();
        // These three take a limit without using it, so the row count must stay the same when the
        // same object runs again.
        q->set_limit(1);
        EXPECT_EQ(q->exec_query().size(), all);
    }
}

TEST_F(QueryFixture, RunnerTables) {
    // Widths follow the longest cell of each column; rules span them all.
    const std::string rule30 = " " + std::string(30, '=') + "\n";
    // DR values are printed whole, while the means in the next table have two decimals. The
    // columns are padded to their longest cell, here "Track 2" under Title.
    EXPECT_EQ(database_exec_query({"top", "2"}).value(),
              rule30 + " Top DR tracks\n" + rule30 +
                  "  DR  Title    Artist  Album \n" + rule30 +
                  "  13  Track 2  A       Alpha \n"
                  "  12  Track 1  A       Alpha \n");
    const std::string rule31 = " " + std::string(31, '=') + "\n";
    // The first number is the limit, the second the minimum track count. With 2, artist B just
    // stays in.
    EXPECT_EQ(database_exec_query({"top_art", "20", "2"}).value(),
              rule31 + " Top Artists\n" + rule31 +
                  "  Mean_DR  Artist  Track_Count \n" + rule31 +
                  "  12.00    A       3           \n"
                  "  3.50     B       2           \n");
    // 14 is the last row of the histogram. If the 1 were used as a limit, the row would be gone
    // and the two positions would differ.
    EXPECT_EQ(database_exec_query({"hist", "1"}).value().find("  14  "),
              database_exec_query({"hist"}).value().find("  14  "));
}

TEST_F(QueryFixture, RunnerRefusesBadRequests) {
    // An unknown query, a limit that is no number, one with a trailing letter, a bad minimum track
    // count, an empty number and an empty request: each must be refused with the same exception
    // type.
    const std::vector<std::vector<std::string>> bad = {
        {"nope"}, {"top", "abc"}, {"top", "5x"}, {"top_art", "5", "x"}, {"top", ""}, {}};
    for (const auto& request : bad)
        EXPECT_THROW(database_exec_query(request), query_request_error)
            << (request.empty() ? "" : request[0]);
    EXPECT_NO_THROW(database_exec_query({"top", " +5 "}));
}

TEST(QueryDefaults, ThirtyResultsUnlessAsked) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    std::vector<int> drs(35);
    // The values 0 to 6, five times each: 35 tracks are more than the default of 30 results, with
    // seven different values for the histogram.
    for (int i = 0; i < 35; ++i) drs[i] = i % 7;
    dbtest::store_album(1, 3, drs);
    auto lines = [](const std::string& text) {
        return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
    };
    // Three rules, the title and the header come with the rows.
    EXPECT_EQ(lines(database_exec_query({"top"}).value()), 30u + 5u);
    EXPECT_EQ(lines(database_exec_query({"top", "5"}).value()), 5u + 5u);
    EXPECT_EQ(lines(database_exec_query({"worst", "-1"}).value()), 35u + 5u);
    // Seven rows although 2 were asked for. DR 0 is one of them, so the histogram drops negative
    // values but keeps zero.
    EXPECT_EQ(lines(database_exec_query({"hist", "2"}).value()), 7u + 5u);
}

TEST(QueryEmpty, EveryQueryIsEmptyAndEveryTableText) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    for (const char* code : {"top", "top_alb", "top_art", "evol", "worst", "worst_alb", "hist",
                             "codec"}) {
        // No rows means an empty text, without title, header or rules.
        EXPECT_EQ(database_exec_query({code}).value(), "") << code;
    }
}

TEST(QueryEmpty, MissingTablesPropagate) {
    dbtest::DbFile file;
    // The database is deliberately not built, so the query meets a file without tables and the
    // SQLite error has to reach the caller.
    query_top_dr q;
    EXPECT_THROW(q.exec_query(), sqlite_error);
}

TEST(WholeNumbers, ParsedLikeTypedAnswers) {
    // Blanks around the number and a single sign are allowed. The last value is above the 64-bit
    // maximum of 9223372036854775807 and gives no value instead of a wrapped or clipped one.
    const std::pair<const char*, std::optional<std::int64_t>> cases[] = {
        {"5", 5},      {" 7 ", 7},      {"-3", -3},          {"+4", 4},
        {"", {}},      {"abc", {}},     {"5x", {}},          {"1.5", {}},
        {"+-1", {}},   {"-", {}},       {"99999999999999999999", {}},
    };
    for (const auto& [text, value] : cases) EXPECT_EQ(parse_whole_number(text), value) << text;
}
