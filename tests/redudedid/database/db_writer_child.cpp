// A second writer on one database file, for the database writer tests:
//   redudedid_db_writer_child DATABASE album   one small album in one session
//   redudedid_db_writer_child DATABASE large   two large sessions, one after
//                                              the other, each announced on
//                                              standard output before and
//                                              after its commit
// It gets a home folder of its own, so it never touches the settings of the
// test that started it.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "tests/redudedid/database/db_fixture.h"
#include "tests/redudedid/database/db_writer_child.h"

namespace {

void store_large_session(int album_no) {
    using namespace dbtest;
    db().open_insert_session();
    db().insert_album(album(album_no, 10));
    for (int i = 0; i < kLargeSession; ++i) {
        auto t = track(album_no * kLargeSession + i, i % 20, sha(album_no, 'a'));
        t.artist = "Artist " + std::to_string(i % 50);
        t.date = std::to_string(1950 + i % 60);
        db().insert_track(t);
    }
    std::cout << "committing " << album_no << " pid " << ::getpid() << std::endl;
    db().commit_insert_session();
    std::cout << "committed " << album_no << std::endl;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: " << argv[0] << " DATABASE album|large\n";
        return 2;
    }
    const std::string path = argv[1];
    const std::string mode = argv[2];
    testsupport::TempDir home;
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home.path() / ".config").c_str(), 1);
    std::filesystem::create_directories(home.path() / ".config");
    try {
        redudedid::set_db_path(path);
        if (mode == "album") {
            dbtest::store_album(7, 9, {9, 10, 11}, 100);
        } else if (mode == "large") {
            store_large_session(1);
            store_large_session(2);
        } else {
            std::cerr << "unknown mode " << mode << "\n";
            return 2;
        }
    } catch (const std::exception& e) {
        std::cerr << e.what() << "\n";
        return 1;
    }
    return 0;
}
