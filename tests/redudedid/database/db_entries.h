// Builders of database entries with made-up values, for the database tests
// and the insert benchmark (no test framework needed).
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "redudedid/database/database.h"

namespace dbtest {

// A 40-character digest-like key: `tag`, then n with leading zeros.
inline std::string sha(int n, char tag = 't') {
    std::string s = std::to_string(n);
    return tag + std::string(39 - s.size(), '0') + s;
}

// Track n of the album whose key is `album_sha1`, with DR `dr`.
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

// Album n with DR `dr`, on disc 1.
inline redudedid::album_entry album(int n, int dr, std::optional<std::string> artist = "Artist") {
    redudedid::album_entry a;
    a.sha1 = sha(n, 'a');
    a.title = "Album " + std::to_string(n);
    a.dr = dr;
    a.disk_nr = 1;
    a.artist = std::move(artist);
    return a;
}

}  // namespace dbtest
