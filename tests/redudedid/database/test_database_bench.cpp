// Speed of one insert session. Disabled in the normal suite; the benchmark
// script bench/database_insert.sh runs it and compares it with the sqlite3
// shell writing the same rows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tests/redudedid/database/db_fixture.h"

using namespace redudedid;
using dbtest::db;
using dbtest::sha;

namespace {

int track_count() {
    const char* n = std::getenv("PELLORA_BENCH_TRACKS");
    return n ? std::atoi(n) : 1000;
}

}  // namespace

// Prints "session_seconds <s>" and "per_track_us <us>" for one session of
// PELLORA_BENCH_TRACKS tracks (1000 by default) into a fresh database; with
// PELLORA_BENCH_DB set, the database is built at that path and kept (with
// no tracks asked for, it is left empty).
TEST(DatabaseBench, DISABLED_OneSession) {
    dbtest::DbFile file;
    if (const char* keep = std::getenv("PELLORA_BENCH_DB")) set_db_path(keep);
    ASSERT_TRUE(db().build_database());
    const int n = track_count();
    if (n <= 0) return;  // the empty database only

    const auto start = std::chrono::steady_clock::now();
    db().open_insert_session();
    db().insert_album(dbtest::album(1, 11, "Bench Artist"));
    for (int i = 0; i < n; ++i) {
        auto t = dbtest::track(i, i % 20, sha(1, 'a'), "Artist " + std::to_string(i % 40));
        t.date = std::to_string(1960 + i % 50);
        t.genre = "Genre " + std::to_string(i % 12);
        db().insert_track(t);
    }
    db().commit_insert_session();
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    EXPECT_EQ(dbtest::count("Track"), n);
    std::printf("tracks %d\nsession_seconds %.4f\nper_track_us %.1f\n", n, seconds,
                seconds * 1e6 / n);
}
