// The settings file: where it lives, its defaults, its words for "on", and
// what a damaged file does to a run.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "redudedid/ovra_config.h"
#include "redudedid/ovra_main.h"
#include "redudedid/out_messages.h"
#include "tests/redudedid/meter_capture.h"
#include "tests/support/test_support.h"

using namespace redudedid;
namespace fs = std::filesystem;
using testsupport::ScopedEnv;
using testsupport::TempDir;

class Config : public ::testing::Test {
protected:
    TempDir home;
    ScopedEnv h{"HOME", home.path().string()};
    ScopedEnv x{"XDG_CONFIG_HOME", (home / "xdg").string()};
    fs::path file() const { return home / "xdg" / "redudedid" / "ovra.cfg"; }
};

TEST_F(Config, DefaultFileOnFirstUse) {
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_FALSE(db_is_enabled());
    ASSERT_TRUE(fs::exists(file()));
    const std::string dir = (home / "xdg" / "redudedid").string();
    EXPECT_EQ(testsupport::read_file(file()),
              "[config_version]\nnumber = 1\n\n[database]\nenabled = False\npath = " + dir +
                  "/ovra.db\ncollection_dir = /\n\n");
    EXPECT_EQ(get_db_path(), dir + "/ovra.db");
    EXPECT_EQ(get_collection_dir(), "/");
    EXPECT_FALSE(database_exists());
    testsupport::write_file(dir + "/ovra.db", "");
    EXPECT_TRUE(database_exists());
}

TEST_F(Config, FolderIsTheOwnersAloneEvenUnderUmaskZero) {
    const mode_t old_mask = ::umask(0);
    EXPECT_FALSE(db_is_enabled());  // makes the folders and the default file
    ::umask(old_mask);
    for (const fs::path& folder : {home / "xdg", home / "xdg" / "redudedid"}) {
        struct stat st {};
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700) << folder;
    }
}

TEST_F(Config, RelativeXdgFolderIsIgnored) {
    ScopedEnv rel{"XDG_CONFIG_HOME", "relative/cfg"};
    EXPECT_EQ(get_config_directory(false), (home / ".config" / "redudedid").string());
    ScopedEnv none{"XDG_CONFIG_HOME", std::nullopt};
    EXPECT_EQ(get_config_file(false), (home / ".config" / "redudedid" / "ovra.cfg").string());
    EXPECT_FALSE(fs::exists(home / ".config"));  // create=false makes nothing
}

TEST_F(Config, EnabledWords) {
    const std::pair<const char*, bool> cases[] = {{"Yes", true}, {"1", true},   {"TRUE", true}, {"t", true},
                                                  {"ok", true},  {"yup", true}, {"on", false},  {"enabled", false},
                                                  {"False", false}, {"", false}};
    for (auto [word, on] : cases) {
        set_config_field("database", "enabled", word);
        EXPECT_EQ(db_is_enabled(), on) << word;
    }
    enable_db();
    EXPECT_EQ(get_config_filed("database", "enabled"), "True");
    enable_db(false);
    EXPECT_EQ(get_config_filed("database", "ENABLED"), "False");  // keys ignore case
}

TEST_F(Config, SetterWritesDefaultsFirstThenChangesOneKey) {
    set_collection_dir("/music");
    EXPECT_EQ(get_collection_dir(), "/music");
    EXPECT_EQ(get_config_filed("config_version", "number"), "1");
    EXPECT_EQ(get_config_filed("database", "enabled"), "False");
    set_db_path("/data/dr.db");
    EXPECT_EQ(get_db_path(), "/data/dr.db");
    EXPECT_EQ(get_collection_dir(), "/music");
}

TEST_F(Config, MissingKeyEndsTheRunWithOneLine) {
    fs::create_directories(file().parent_path());
    testsupport::write_file(file(), "[config_version]\nnumber = 1\n\n[database]\nenabled = False\n\n");
    EXPECT_THROW(get_collection_dir(), ConfigError);
    TempDir music;
    testsupport::Tone tone;
    ASSERT_TRUE(testsupport::synth(music / "t.flac", tone));
    const auto c = metertest::capture([&] { return ovra_main({"redudedid", "-f", (music / "t.flac").string()}); });
    EXPECT_EQ(c.status, 1);
    EXPECT_EQ(c.out, "");
    const std::string last = c.err.substr(c.err.rfind('\n', c.err.size() - 2) + 1);
    EXPECT_EQ(last.rfind("Error: ", 0), 0u) << c.err;
    EXPECT_NE(last.find("collection_dir"), std::string::npos) << c.err;
    EXPECT_EQ(c.err.find("DR "), std::string::npos);
}

TEST(Messages, StreamsAndPrefixes) {
    const auto c = metertest::capture([] {
        print_msg("message");
        print_out("result");
        print_err("The database does not exist");
        return 0;
    });
    EXPECT_EQ(c.out, "result\n");
    EXPECT_EQ(c.err, "message\nError: The database does not exist \n");
}

// Every write goes through a temporary file and a rename: the folder holds
// only the settings file afterwards, the old file's mode is kept, and a
// write that cannot be made leaves the old file whole.
TEST_F(Config, WritesReplaceTheFileWhole) {
    set_collection_dir("/music");
    ::chmod(file().c_str(), 0640);
    set_db_path("/data/ovra.db");
    const fs::path dir = file().parent_path();
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    EXPECT_EQ(names, std::vector<std::string>{"ovra.cfg"});
    EXPECT_EQ(fs::status(file()).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(get_collection_dir(), "/music");
    EXPECT_EQ(get_db_path(), "/data/ovra.db");

    const std::string before = testsupport::read_file(file());
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);  // no new file can be made there
    if (::access(dir.c_str(), W_OK) != 0) {  // not so for root
        EXPECT_THROW(set_collection_dir("/elsewhere"), ConfigError);
        EXPECT_EQ(testsupport::read_file(file()), before);
    }
    fs::permissions(dir, fs::perms::owner_all);
}
