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

using namespace redudedid;
using dbtest::count;
using dbtest::db;
using dbtest::sha;

namespace {

constexpr const char* kPathVar = "PELLORA_TEST_DB_WRITER_PATH";
constexpr const char* kModeVar = "PELLORA_TEST_DB_WRITER_MODE";
constexpr int kLargeSession = 8000;

std::string self_exe() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

// Runs this test program as a writer child (the disabled test below).
common::process::Result run_writer(const std::string& path, const std::string& mode,
                           std::function<void(std::string_view)> on_stdout = {}) {
    testsupport::ScopedEnv p(kPathVar, path);
    testsupport::ScopedEnv m(kModeVar, mode);
    common::process::Options options;
    options.timeout = std::chrono::seconds(60);
    options.on_stdout = std::move(on_stdout);
    return common::process::run({self_exe(), "--gtest_also_run_disabled_tests",
                         "--gtest_filter=WriterChild.DISABLED_Run"},
                        options);
}

void store_large_session(int album_no) {
    db().open_insert_session();
    db().insert_album(dbtest::album(album_no, 10));
    for (int i = 0; i < kLargeSession; ++i) {
        auto t = dbtest::track(album_no * kLargeSession + i, i % 20, sha(album_no, 'a'));
        t.artist = "Artist " + std::to_string(i % 50);
        t.date = std::to_string(1950 + i % 60);
        db().insert_track(t);
    }
    std::cout << "committing " << album_no << " pid " << ::getpid() << std::endl;
    db().commit_insert_session();
    std::cout << "committed " << album_no << std::endl;
}

}  // namespace

// The writer child: stores what the mode says into the database at kPathVar.
TEST(WriterChild, DISABLED_Run) {
    const char* path = std::getenv(kPathVar);
    const char* mode = std::getenv(kModeVar);
    if (!path || !mode) GTEST_SKIP();
    set_db_path(path);
    if (std::string(mode) == "album") {
        dbtest::store_album(7, 9, {9, 10, 11}, 100);
    } else if (std::string(mode) == "large") {
        store_large_session(1);
        store_large_session(2);
    }
}

TEST(DatabaseWriters, LaterCommitOfOverlappingSessionsFailsAndStoresNothing) {
    dbtest::DbFile file;
    ASSERT_TRUE(db().build_database());
    db().open_insert_session();
    db().insert_album(dbtest::album(1, 12));
    for (int i = 0; i < 3; ++i) db().insert_track(dbtest::track(i, 12, sha(1, 'a')));

    // Another process stores its album while our session is open.
    const auto child = run_writer(file.path(), "album");
    ASSERT_TRUE(child.ok()) << child.out << child.err;
    const auto child_dump = db().dump_statements();

    try {
        db().commit_insert_session();
        FAIL() << "the later commit went through";
    } catch (const database_error& e) {
        EXPECT_NE(std::string(e.what()).find("changed by another process"), std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(db().session_open());
    EXPECT_EQ(db().dump_statements(), child_dump);
    EXPECT_EQ(db().query("select min( Id ) , max( Id ) from Track ;").at(0),
              (db_row{std::int64_t{0}, std::int64_t{2}}));

    // A fresh session takes ids after the other writer's rows.
    db().discard_insert_session();
    dbtest::store_album(1, 12, {12, 12, 12});
    EXPECT_EQ(count("Track"), 6);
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

    EXPECT_THROW(db().commit_insert_session(), database_error);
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
    const auto child = run_writer(file.path(), "large", [&](std::string_view chunk) {
        seen += chunk;
        const auto at = seen.find("committing 2 pid ");
        if (killed || at == std::string::npos || seen.find('\n', at) == std::string::npos) return;
        const pid_t pid = static_cast<pid_t>(std::atoi(seen.c_str() + at + 17));
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
        ASSERT_GT(pid, 1);
        ::kill(pid, SIGKILL);
        killed = true;
    });
    ASSERT_TRUE(killed) << seen << child.err;
    EXPECT_EQ(child.term_signal, SIGKILL);
    ASSERT_NE(seen.find("committed 1"), std::string::npos);
    RecordProperty("second_session_committed",
                   seen.find("committed 2") != std::string::npos ? "yes" : "no");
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
    for (const char* table : {"DR_Track", "Codec_Track", "Album_Track", "Artist_Track",
                              "Date_Track", "Genre_Track"})
        EXPECT_EQ(count(table), tracks) << table;
    EXPECT_EQ(count("Album"), 1 + tracks / kLargeSession);

    // The file takes the next session as usual.
    dbtest::store_album(9, 10, {10});
    EXPECT_EQ(count("Track"), tracks + 1);
}
