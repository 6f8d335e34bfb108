// Shared pieces of the database tests: a database file in a temporary
// folder, made the configured one, and one stored album (the builders of
// entries are in db_entries.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "redudedid/database/database.h"
#include "redudedid/ovra_config.h"
#include "tests/redudedid/database/db_entries.h"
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
