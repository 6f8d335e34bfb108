// Speed of one insert session of the local DR database, for
// bench/database_insert.sh: builds a database at DATABASE and stores one
// album of TRACKS synthetic tracks (1000 by default) in one session. Prints
// "tracks", "session_seconds" and "per_track_us"; with 0 tracks it leaves
// the empty database (the script's peer fills that one).
//   database_bench DATABASE [TRACKS]
#include <chrono>
#include <cstdio>
#include <exception>
#include <string>

#include "redudedid/database/database.h"
#include "redudedid/number_format.h"
#include "redudedid/ovra_config.h"
#include "tests/redudedid/database/db_entries.h"

namespace {

// Track n of the benchmark's album: artists, genres and years vary as in
// a real collection.
redudedid::track_entry track(int n, const std::string& album_sha1) {
    redudedid::track_entry t = dbtest::track(n, n % 20, album_sha1, "Artist " + std::to_string(n % 40));
    t.genre = "Genre " + std::to_string(n % 12);
    t.date = std::to_string(1960 + n % 50);
    return t;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: %s DATABASE [TRACKS]\n", argv[0]);
        return 2;
    }
    const int n = argc == 3 ? static_cast<int>(redudedid::leading_integer(argv[2]).value_or(-1)) : 1000;
    if (n < 0) {
        std::fprintf(stderr, "TRACKS must be a whole number\n");
        return 2;
    }
    try {
        redudedid::set_db_path(argv[1]);
        redudedid::dr_database& db = redudedid::dr_database_singletone().get();
        if (!db.build_database()) {
            std::fprintf(stderr, "cannot build the database at %s\n", argv[1]);
            return 1;
        }
        if (n == 0) return 0;
        const auto start = std::chrono::steady_clock::now();
        db.open_insert_session();
        const redudedid::album_entry album = dbtest::album(1, 11, "Bench Artist");
        db.insert_album(album);
        for (int i = 0; i < n; ++i) db.insert_track(track(i, album.sha1));
        db.commit_insert_session();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf("tracks %d\nsession_seconds %.4f\nper_track_us %.1f\n", n, seconds, seconds * 1e6 / n);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
