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
            ASSERT_TRUE(testsupport::synth(
                home_ / "music" / "album" / ("0" + n + ".flac"), tone,
                {"-metadata", "title=Song " + n + "; \"it's\" ölé", "-metadata", "artist=Ensemble ü",
                 "-metadata", "album=Records; 'n' more", "-metadata", "date=2001",
                 "-metadata", "track=" + n}));
        }
        fs::copy(home_ / "music" / "album", home_ / "elsewhere");
        fs::create_directories(home_ / "reports");
    }

    common::process::Result meter(std::vector<std::string> args, std::optional<std::string> input = {}) {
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
    const auto enable = meter({"--enable_database"}, "\n" + collection + "\n");
    ASSERT_EQ(enable.exit_code, 0) << enable.err;

    const auto first = meter({(home_ / "music" / "album").string()});
    ASSERT_EQ(first.exit_code, 0) << first.err;
    EXPECT_EQ(count("Track"), 2);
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
    EXPECT_EQ(db().dump_statements(), stored);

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
    ASSERT_EQ(meter({"--disable_database"}).exit_code, 0);
    ASSERT_EQ(meter({(home_ / "music" / "album").string()}).exit_code, 0);
    EXPECT_EQ(count("Track"), 0);
}

TEST_F(Scan, TwoMetersAtOnceStoreWholeAlbumsOrReportTheFailure) {
    ASSERT_EQ(meter({"--enable_database"}, "\n\n").exit_code, 0);
    fs::create_directories(home_ / "other");
    for (int i = 1; i <= 2; ++i) {
        testsupport::Tone tone;
        tone.seconds = 0.5;
        tone.freq = 700.0 + 100 * i;
        ASSERT_TRUE(testsupport::synth(home_ / "other" / ("t" + std::to_string(i) + ".flac"), tone,
                                       {"-metadata", "album=Other", "-metadata", "artist=Other"}));
    }
    common::process::Result a, b;
    {
        std::jthread first([&] { a = meter({(home_ / "music" / "album").string()}); });
        std::jthread second([&] { b = meter({(home_ / "other").string()}); });
    }
    ASSERT_EQ(a.exit_code, 0) << a.err;
    ASSERT_EQ(b.exit_code, 0) << b.err;
    const std::string refused = "was not stored in the local DR database: ";
    const int stored = (a.err.find(refused) == std::string::npos) +
                       (b.err.find(refused) == std::string::npos);
    EXPECT_GE(stored, 1) << a.err << b.err;
    EXPECT_EQ(count("Track"), 2 * stored);
    EXPECT_EQ(count("Album"), 1 + stored);
    EXPECT_EQ(count("Album_Track"), 2 * stored);
    EXPECT_EQ(db().query("pragma integrity_check ;").at(0), (db_row{std::string("ok")}));
}
