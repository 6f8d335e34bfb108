// Several writers on one database file, failed commits and a writer killed
// in the middle of its commit.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <thread>

#include "tests/redudedid/database/db_fixture.h"
#include "tests/redudedid/database/db_writer_child.h"

using namespace redudedid;
using dbtest::count;
using dbtest::db;
using dbtest::sha;

namespace {

using dbtest::kLargeSession;

// Runs the writer child program on the database at `path`.
common::process::Result run_writer(const std::string& path, const std::string& mode,
                           std::function<void(std::string_view)> on_stdout = {}) {
    common::process::Options options;
    // Gives the child one minute, so a writer stuck on a lock cannot hold up the suite for good.
    options.timeout = std::chrono::seconds(60);
    options.on_stdout = std::move(on_stdout);
    return common::process::run({DB_WRITER_CHILD, path, mode}, options);
}

}  // namespace

TEST(DatabaseWriters, LaterCommitOfOverlappingSessionsFailsAndStoresNothing) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    // The order makes the overlap: our session opens first, the child then opens and commits its
    // own, and ours commits last.
    db().open_insert_session();
    db().insert_album(dbtest::album(1, 12));
    for (int i = 0; i < 3; ++i) db().insert_track(dbtest::track(i, 12, sha(1, 'a')));

    // Another process stores its album while our session is open.
    const auto child = run_writer(file.path(), "album");
    ASSERT_TRUE(child.ok()) << child.out << child.err;
    // Taken with our session still open and holding three tracks. The same dump is expected after
    // the failed commit, so the waiting rows are in neither.
    const auto child_dump = db().dump_statements();

    try {
        db().commit_insert_session();
        FAIL() << "the later commit went through";
    } catch (const database_error& e) {
        EXPECT_NE(std::string(e.what()).find("changed by another process"), std::string::npos)
            << e.what();
    }
    // A failed commit does not close the session. It has to be discarded before store_album below
    // opens the next one.
    EXPECT_TRUE(db().session_open());
    EXPECT_EQ(db().dump_statements(), child_dump);
    // These are the three tracks of the child, under ids 0 to 2.
    EXPECT_EQ(db().query("select min( Id ) , max( Id ) from Track ;").at(0),
              (db_row{std::int64_t{0}, std::int64_t{2}}));

    // A fresh session takes ids after the other writer's rows.
    db().discard_insert_session();
    dbtest::store_album(1, 12, {12, 12, 12});
    EXPECT_EQ(count("Track"), 6);
    // Id 0 belongs to the row from the build and Id 1 to the child's album, so ours comes third.
    EXPECT_EQ(db().query("select Id from Album where sha1 = ? ;", {sha(1, 'a')}).at(0),
              (db_row{std::int64_t{2}}));
    EXPECT_EQ(db().query("pragma integrity_check ;").at(0), (db_row{std::string("ok")}));
}

TEST(DatabaseWriters, ConstraintFailureRollsBackTheWholeSession) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    db().open_insert_session();
    db().insert_album(dbtest::album(1, 12, "New artist"));
    for (int i = 0; i < 4; ++i) db().insert_track(dbtest::track(i, 20 + i, sha(1, 'a'), "New"));
    // A row with the last track's SHA-1 under an id below the session's range.
    db().query("insert into Track ( Id , sha1 ) values ( -5 , ? ) ;", {sha(3)});

    // Track 3 meets its own SHA-1 in the row with id -5, while tracks 0 to 2 clash with nothing.
    // The counts below show that those do not stay behind either.
    EXPECT_THROW(db().commit_insert_session(), database_error);
    // The one track left is the row inserted by hand, and the one album is the row from the build.
    EXPECT_EQ(count("Track"), 1);
    for (const char* table : {"Artist", "DR", "Genre", "Date", "DR_Track", "Album_Track",
                              "Artist_Album", "DR_Album"})
        EXPECT_EQ(count(table), 0) << table;
    EXPECT_EQ(count("Album"), 1);
    db().discard_insert_session();
}

TEST(DatabaseWriters, WriterKilledDuringCommitLeavesAWholeSessionOrNone) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    std::string seen;
    bool killed = false;
    // Output arrives in chunks that may cut a line anywhere. The text is collected until the line
    // with the process id has its newline, since a cut number would name another process.
    const auto child = run_writer(file.path(), "large", [&](std::string_view chunk) {
        seen += chunk;
        const auto at = seen.find("committing 2 pid ");
        if (killed || at == std::string::npos || seen.find('\n', at) == std::string::npos) return;
        // 17 is the length of "committing 2 pid ", so the conversion starts at the first digit.
        const pid_t pid = static_cast<pid_t>(std::atoi(seen.c_str() + at + 17));
        // Gives the child time to get into its second commit. The kill may still land before or
        // after the actual writing, which is why both track counts are accepted below.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        // atoi gives 0 for text without a number, and kill() with 0 would signal the test's own
        // process group.
        ASSERT_GT(pid, 1);
        ::kill(pid, SIGKILL);
        killed = true;
    });
    ASSERT_TRUE(killed) << seen << child.err;
    EXPECT_EQ(child.term_signal, SIGKILL);
    ASSERT_NE(seen.find("committed 1"), std::string::npos);
    RecordProperty("second_session_committed",
                   seen.find("committed 2") != std::string::npos ? "yes" : "no");
    // Has to be looked up before the first use of db(): SQLite rolls a hot journal back and
    // removes it when the database is next read.
    const bool interrupted = std::filesystem::exists(file.path() + "-journal");
    RecordProperty("hot_journal_left", interrupted ? "yes" : "no");

    EXPECT_TRUE(db().is_db_valid());
    EXPECT_EQ(db().query("pragma integrity_check ;").at(0), (db_row{std::string("ok")}));
    const auto tracks = count("Track");
    EXPECT_TRUE(tracks == kLargeSession || tracks == 2 * kLargeSession) << tracks;
    // A journal left behind means the kill hit the open transaction: rolled back.
    if (interrupted) {
        EXPECT_EQ(tracks, kLargeSession);
    }
    // Each track of the child has one row in each of these link tables, so a session stored in
    // part would show as unequal counts.
    for (const char* table : {"DR_Track", "Codec_Track", "Album_Track", "Artist_Track",
                              "Date_Track", "Genre_Track"})
        EXPECT_EQ(count(table), tracks) << table;
    // The build's row and one album per committed session: 2 after a rollback, 3 if both sessions
    // went in.
    EXPECT_EQ(count("Album"), 1 + tracks / kLargeSession);

    // The file takes the next session as usual.
    dbtest::store_album(9, 10, {10});
    EXPECT_EQ(count("Track"), tracks + 1);
}
