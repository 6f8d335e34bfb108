// Shared pieces of the database tests: a database file in a temporary
// folder, made the configured one, and small builders of entries.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "redudedid/database/database.h"
#include "redudedid/ovra_config.h"
#include "tests/support/test_support.h"

namespace dbtest {

inline redudedid::dr_database& db() { return redudedid::dr_database_singletone().get(); }

// Points the settings at <tmp>/ovra_database.db; the file is not created.
class DbFile {
public:
    DbFile() : path_((dir_ / "ovra_database.db").string()) {
        db().discard_insert_session();
        redudedid::set_db_path(path_);
    }
    const std::string& path() const { return path_; }
    const testsupport::TempDir& dir() const { return dir_; }

private:
    testsupport::TempDir dir_;
    std::string path_;
};

inline std::int64_t count(const std::string& table) {
    const auto rows = db().query("select count(*) from " + table + " ;");
    return redudedid::db_value_int(rows.at(0).at(0)).value();
}

inline std::string sha(int n, char tag = 't') {
    std::string s = std::to_string(n);
    return tag + std::string(39 - s.size(), '0') + s;
}

inline redudedid::track_entry track(int n, int dr, const std::string& album_sha1,
                                    std::optional<std::string> artist = "Artist") {
    redudedid::track_entry t;
    t.sha1 = sha(n);
    t.title = "Track " + std::to_string(n);
    t.dr = dr;
    t.rms = -15.25;
    t.peak = -0.5;
    t.duration = 180.0;
    t.codec = "flac";
    t.bit = "16";
    t.bitrate = "1411200";
    t.sampling_rate = "44100";
    t.album_sha1 = album_sha1;
    t.artist = std::move(artist);
    t.genre = "Rock";
    t.date = "1999";
    t.track_nr = n;
    t.size = "123456";
    return t;
}

inline redudedid::album_entry album(int n, int dr, std::optional<std::string> artist = "Artist") {
    redudedid::album_entry a;
    a.sha1 = sha(n, 'a');
    a.title = "Album " + std::to_string(n);
    a.dr = dr;
    a.disk_nr = 1;
    a.artist = std::move(artist);
    return a;
}

// One session: an album and `tracks` tracks with the DR values given.
inline void store_album(int album_no, int album_dr, const std::vector<int>& track_drs,
                        int first_track = 0, std::optional<std::string> artist = "Artist") {
    auto& d = db();
    d.open_insert_session();
    d.insert_album(album(album_no, album_dr, artist));
    for (std::size_t i = 0; i < track_drs.size(); ++i)
        d.insert_track(track(first_track + static_cast<int>(i), track_drs[i],
                             sha(album_no, 'a'), artist));
    d.commit_insert_session();
}

}  // namespace dbtest
