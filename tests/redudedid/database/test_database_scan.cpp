// Folder scans of the meter's command line filling the local database.
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>

#include "redudedid/database/database.h"
#include "redudedid/ovra_config.h"
#include "tests/redudedid/database/db_fixture.h"

using namespace redudedid;
namespace fs = std::filesystem;
using dbtest::count;
using dbtest::db;

namespace {

// Each test gets its own settings folder, an album of two short tagged files under music, the same
// files under elsewhere, and a place for reports. The real meter fills the database, and this
// process reads the same file through db().
class Scan : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(home_ / "music" / "album");
        fs::create_directories(home_ / "elsewhere");
        for (int i = 1; i <= 2; ++i) {
            testsupport::Tone tone;
            tone.seconds = 0.5;
            tone.freq = 300.0 * i;
            tone.wave = i == 1 ? "sine" : "noise";
            const std::string n = std::to_string(i);
            // The tags hold semicolons, both kinds of quotes and non-ASCII letters, which would
            // break or alter SQL put together as plain text. They have to come back from the
            // database unchanged.
            ASSERT_TRUE(testsupport::synth(
                home_ / "music" / "album" / ("0" + n + ".flac"), tone,
                {"-metadata", "title=Song " + n + "; \"it's\" ölé", "-metadata", "artist=Ensemble ü",
                 "-metadata", "album=Records; 'n' more", "-metadata", "date=2001",
                 "-metadata", "track=" + n}));
        }
        // Without the recursive option the files land directly in elsewhere, with no album folder
        // between.
        fs::copy(home_ / "music" / "album", home_ / "elsewhere");
        fs::create_directories(home_ / "reports");
    }

    common::process::Result meter(std::vector<std::string> args, std::optional<std::string> input = {}) {
        // A lone absolute path is taken as a folder to scan and gets the reports folder added.
        // Other calls pass unchanged, so a scan with further options has to give -o itself.
        if (args.size() == 1 && args[0].front() == '/') {
            args.insert(args.begin(), {"-o", (home_ / "reports").string()});
        }
        args.insert(args.begin(), testsupport::bin("redudedid").string());
        return testsupport::run(args, std::move(input));
    }

    testsupport::TempDir home_;
    testsupport::ScopedEnv xdg_{"XDG_CONFIG_HOME", (home_ / ".config").string()};
};

}  // namespace

TEST_F(Scan, FolderInsideTheCollectionIsStoredOnce) {
    const std::string collection = (home_ / "music").string();
    // The empty line takes the default database folder; the second answer limits storing to what
    // lies under music.
    const auto enable = meter({"--enable_database"}, "\n" + collection + "\n");
    ASSERT_EQ(enable.exit_code, 0) << enable.err;

    const auto first = meter({(home_ / "music" / "album").string()});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(count("Track"), 2);
    // One album was scanned, but a build already puts one row into Album. The scanned album
    // therefore has Id 1.
    EXPECT_EQ(count("Album"), 2);
    EXPECT_EQ(db().query("select Title from Album where Id = 1 ;").at(0),
              (db_row{std::string("Records; 'n' more")}));
    EXPECT_EQ(db().query("select Title from Track order by Id ;"),
              (std::vector<db_row>{{std::string("Song 1; \"it's\" ölé")},
                                   {std::string("Song 2; \"it's\" ölé")}}));
    EXPECT_EQ(db().query("select Name from Artist ;"),
              (std::vector<db_row>{{std::string("Ensemble ü")}}));
    const auto stored = db().dump_statements();

    const auto again = meter({(home_ / "music" / "album").string()});
    ASSERT_EQ(again.exit_code, 0) << again.err;
    // The dump covers the rows with their ids, so a repeated scan may neither add a row nor
    // replace one under a new id.
    EXPECT_EQ(db().dump_statements(), stored);

    // A folder outside the collection is still measured and the run succeeds; the database stays
    // as it was.
    const auto outside = meter({(home_ / "elsewhere").string()});
    ASSERT_EQ(outside.exit_code, 0) << outside.err;
    EXPECT_EQ(db().dump_statements(), stored);

    const auto top = meter({"-q", "top"});
    EXPECT_EQ(top.exit_code, 0);
    EXPECT_NE(top.out.find(" Top DR tracks\n"), std::string::npos);
    EXPECT_NE(top.out.find("Song 1; \"it's\" ölé"), std::string::npos) << top.out;
}

TEST_F(Scan, DisabledDatabaseStoresNothing) {
    ASSERT_EQ(meter({"--enable_database"}, "\n\n").exit_code, 0);
    // Disabling keeps the file that was just built, so the count below runs on an existing, empty
    // Track table.
    ASSERT_EQ(meter({"--disable_database"}).exit_code, 0);
    ASSERT_EQ(meter({(home_ / "music" / "album").string()}).exit_code, 0);
    EXPECT_EQ(count("Track"), 0);
}

// Two meters storing folder trees into one database at once: each album's
// session that the other writer got in the way of is made again, so every
// album is stored whole and both runs succeed.
TEST_F(Scan, TwoMetersAtOnceStoreEveryAlbum) {
    // The default collection is the root folder, so both trees count as inside it.
    ASSERT_EQ(meter({"--enable_database"}, "\n\n").exit_code, 0);
    constexpr int kAlbums = 12;
    for (const char* tree : {"tree1", "tree2"}) {
        for (int i = 0; i < kAlbums; ++i) {
            testsupport::Tone tone;
            tone.seconds = 0.3;
            // tree[4] is the digit in the tree's name. The first tree gets 200, 237, 274 Hz and so
            // on, the second 211, 248, 285; the offset of 11 is no multiple of 37, so no two
            // albums share a frequency and none repeats another's sound.
            tone.freq = 200.0 + 37.0 * i + (tree[4] == '2' ? 11.0 : 0.0);
            const std::string album = std::string(tree) + " album " + std::to_string(i);
            fs::create_directories(home_ / tree / album);
            // Every album names the same artist, so the two writers meet on one artist row as well
            // as on the album and track ids.
            ASSERT_TRUE(testsupport::synth(home_ / tree / album / "t.flac", tone,
                                           {"-metadata", "album=" + album, "-metadata", "artist=A"}));
        }
    }
    common::process::Result a, b;
    {
        // Each thread fills its own result. The jthreads join at the end of the block, so `a` and
        // `b` are read after both meters have ended.
        std::jthread first([&] { a = meter({"-o", (home_ / "reports").string(), "-r", (home_ / "tree1").string()}); });
        std::jthread second([&] { b = meter({"-o", (home_ / "reports").string(), "-r", (home_ / "tree2").string()}); });
    }
    EXPECT_EQ(a.exit_code, 0) << a.err;
    EXPECT_EQ(b.exit_code, 0) << b.err;
    EXPECT_EQ(a.err.find("was not stored"), std::string::npos) << a.err;
    EXPECT_EQ(b.err.find("was not stored"), std::string::npos) << b.err;
    EXPECT_EQ(count("Track"), 2 * kAlbums);
    // 24 albums and the row from the build make 25. A lost session would lower the count, one
    // stored twice would raise it.
    EXPECT_EQ(count("Album"), 1 + 2 * kAlbums);
    EXPECT_EQ(count("Album_Track"), 2 * kAlbums);
    EXPECT_EQ(db().query("pragma integrity_check ;").at(0), (db_row{std::string("ok")}));
}

// An album the database refuses makes the run fail, and says so at the end.
TEST_F(Scan, AlbumThatCannotBeStoredFailsTheRun) {
    ASSERT_EQ(meter({"--enable_database"}, "\n\n").exit_code, 0);
    // The trigger is saved in the database file, so it also acts on the child meter's connection,
    // where it aborts each insert into Track.
    db().query("create trigger refuse before insert on Track "
               "begin select raise ( abort , 'refused by the test' ) ; end ;");
    const auto r = meter({(home_ / "music" / "album").string()});
    EXPECT_EQ(r.exit_code, 1) << r.err;
    // Two messages are expected: one for the album when its storing fails, and a closing line with
    // the number of such albums in place of "Success!".
    EXPECT_NE(r.err.find("was not stored in the local DR database: "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Done with errors: 1 album could not be stored in the local DR database\n"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(r.err.find("Success!"), std::string::npos) << r.err;
    EXPECT_EQ(count("Track"), 0);
}
