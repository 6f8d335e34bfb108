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

namespace {

std::string sha(int n, char tag) {
    const std::string s = std::to_string(n);
    return tag + std::string(39 - s.size(), '0') + s;
}

redudedid::track_entry track(int n, const std::string& album_sha1) {
    redudedid::track_entry t;
    t.sha1 = sha(n, 't');
    t.title = "Track " + std::to_string(n);
    t.dr = n % 20;
    t.rms = -15.25;
    t.peak = -0.5;
    t.duration = 180.0;
    t.codec = "flac";
    t.bit = "16";
    t.bitrate = "1411200";
    t.sampling_rate = "44100";
    t.album_sha1 = album_sha1;
    t.artist = "Artist " + std::to_string(n % 40);
    t.genre = "Genre " + std::to_string(n % 12);
    t.date = std::to_string(1960 + n % 50);
    t.track_nr = n;
    t.size = "123456";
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
        redudedid::album_entry album;
        album.sha1 = sha(1, 'a');
        album.title = "Album 1";
        album.dr = 11;
        album.disk_nr = 1;
        album.artist = "Bench Artist";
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
