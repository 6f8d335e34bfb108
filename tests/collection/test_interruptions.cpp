// A scan cut short keeps what it finished: Ctrl-C ends it within a second
// with status 130; SIGKILL at twenty random moments, then one full run,
// leaves an index that passes its integrity check, holds every file once
// and equals the index of an uninterrupted scan.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <random>

#include "collection/collection.h"
#include "tests/collection/library_fixture.h"
#include "tests/collection/scan_runner.h"

namespace {

namespace fs = std::filesystem;

// Every row of a query as one text, rows in order.
std::vector<std::string> rows(const fs::path& index, const char* query) {
    sqlite3* db = nullptr;
    std::vector<std::string> out;
    if (sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        ADD_FAILURE() << "cannot open " << index;
        return out;
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, query, -1, &stmt, nullptr) != SQLITE_OK) ADD_FAILURE() << sqlite3_errmsg(db);
    while (stmt && sqlite3_step(stmt) == SQLITE_ROW) {
        std::string row;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            const auto* text = sqlite3_column_text(stmt, c);
            row += (text ? reinterpret_cast<const char*>(text) : "NULL") + std::string("|");
        }
        out.push_back(row);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// How many files the index holds; -1 while it cannot be read.
int files_in(const fs::path& index) {
    std::error_code ec;
    if (!fs::exists(index, ec)) return -1;
    sqlite3* db = nullptr;
    int count = -1;
    if (sqlite3_open_v2(index.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT count(*) FROM files", -1, &stmt, nullptr) == SQLITE_OK &&
            sqlite3_step(stmt) == SQLITE_ROW)
            count = sqlite3_column_int(stmt, 0);
        sqlite3_finalize(stmt);
    }
    sqlite3_close(db);
    return count;
}

const char* const kFiles =
    "SELECT path, album_folder, size, content_hash, analysis_version, dr, peak_db, rms_db, lufs, lra, true_peak, "
    "provenance, error, format FROM files ORDER BY path";
const char* const kAlbums =
    "SELECT folder, format, album_dr, lufs, true_peak, verdict, verdict_tracks, track_count, error_count, "
    "verdict_text, evidence, flags, severity, dirty FROM albums ORDER BY folder";

TEST(CollectionInterruptions, KilledScansLoseNothingButWhatWasBeingMeasured) {
    testsupport::TempDir dir;
    libraryfixture::make_library(dir / "lib", dir / "work", 2.0);
    const std::string lib = (dir / "lib").string();

    const fs::path whole = dir / "whole.sqlite";
    const auto started = std::chrono::steady_clock::now();
    const auto first = scanrunner::run({"--offline", "--index", whole.string(), lib});
    const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    ASSERT_EQ(first.exit_code, 1) << first.err;

    const fs::path killed = dir / "killed.sqlite";
    std::mt19937 random(20261217);
    std::uniform_int_distribution<long long> moment(0, took.count());
    int finished_early = 0;
    for (int i = 0; i < 20; ++i) {
        // Some runs start with --rescan, so the kills land in rewrites too.
        std::vector<std::string> args{"--offline", "--index", killed.string(), lib};
        if (i % 4 == 3) args.insert(args.begin(), "--rescan");
        const pid_t pid = scanrunner::start(args);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(moment(random)));
        ::kill(pid, SIGKILL);
        if (scanrunner::wait(pid).status != -SIGKILL) ++finished_early;
    }
    const auto last = scanrunner::run({"--offline", "--index", killed.string(), lib});
    EXPECT_EQ(last.exit_code, 1) << last.err;

    EXPECT_EQ(rows(killed, "PRAGMA integrity_check"), std::vector<std::string>{"ok|"});
    EXPECT_EQ(rows(killed, "SELECT count(*), count(DISTINCT path) FROM files"), std::vector<std::string>{"8|8|"});
    EXPECT_EQ(rows(killed, kFiles), rows(whole, kFiles));
    EXPECT_EQ(rows(killed, kAlbums), rows(whole, kAlbums));
    RecordProperty("finished_before_the_kill", finished_early);
}

TEST(CollectionInterruptions, CtrlCStopsWithinASecondKeepingWhatFinished) {
    testsupport::TempDir dir;
    // A short track, then long ones: the scan is surely in the middle of one.
    fs::create_directories(dir / "lib");
    for (int t = 1; t <= 3; ++t) {
        testsupport::Tone tone;
        tone.seconds = t == 1 ? 2 : 300;
        ASSERT_TRUE(testsupport::synth(dir / "lib" / ("0" + std::to_string(t) + ".flac"), tone));
    }
    const fs::path index = dir / "index.sqlite";
    const pid_t pid = scanrunner::start({"--offline", "--jobs", "1", "--index", index.string(), (dir / "lib").string()});
    ASSERT_GT(pid, 0);
    // Once the short track is in the index, the scan is in a long one.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(static_cast<int>(60 * testsupport::time_factor()));
    while (std::chrono::steady_clock::now() < limit && files_in(index) < 1)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(pid, SIGINT);
    const auto ended = scanrunner::wait(pid);
    EXPECT_EQ(ended.status, 130);
    EXPECT_LT(ended.after.count(), 1000 * testsupport::time_factor());

    // What finished is kept (the short track at least), the next run
    // measures the rest.
    const auto measured = rows(index, "SELECT count(*) FROM files");
    ASSERT_EQ(measured.size(), 1u);
    EXPECT_TRUE(measured[0] == "1|" || measured[0] == "2|") << measured[0];
    const auto again = scanrunner::run({"--offline", "--index", index.string(), (dir / "lib").string()});
    EXPECT_LE(again.exit_code, 1) << again.err;
    EXPECT_EQ(rows(index, "SELECT count(*) FROM files"), std::vector<std::string>{"3|"});
}

}  // namespace
