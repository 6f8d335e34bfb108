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

// A settings file that lacks keys, holds no INI text or is far too large does
// not block measuring: the defaults are used, and a warning names the file
// once per run.
TEST_F(Config, DamagedFileFallsBackToTheDefaults) {
    fs::create_directories(file().parent_path());
    TempDir music;
    testsupport::Tone tone;
    ASSERT_TRUE(testsupport::synth(music / "t.flac", tone));
    struct Case {
        const char* what;
        std::string content;
        std::string warning;
    };
    const char junk_bytes[] = "\x7f" "ELF\0\x01\x02 not a settings file [";
    const std::string junk(junk_bytes, sizeof junk_bytes - 1);
    const std::string huge = "[database]\nenabled = True\n" + std::string(2 << 20, '#');
    for (const Case& c : std::vector<Case>{
             {"a key missing", "[config_version]\nnumber = 1\n\n[database]\nenabled = False\n\n",
              "has no \"collection_dir\" in section [database]; the default \"/\" is used"},
             {"no INI text", junk, "has no \"collection_dir\" in section [database]; the default \"/\" is used"},
             {"too large", huge,
              "is larger than 1024 KiB (" + std::to_string(huge.size()) +
                  " bytes) and is not read; the default settings are used"},
         }) {
        SCOPED_TRACE(c.what);
        testsupport::write_file(file(), c.content);
        EXPECT_EQ(get_collection_dir(), "/");
        EXPECT_FALSE(db_is_enabled());
        const auto run = metertest::capture([&] { return ovra_main({"redudedid", "-f", (music / "t.flac").string()}); });
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string warning = "Warning: the settings file \"" + file().string() + "\" " + c.warning + "\n";
        EXPECT_NE(run.err.find(warning), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find(warning), run.err.rfind(warning)) << "warned twice: " << run.err;
        EXPECT_NE(run.out.find("DR      = "), std::string::npos);
        EXPECT_EQ(testsupport::read_file(file()), c.content) << "a getter changed the file";
    }
}

// A setter on a file that lost keys writes them back with their defaults;
// one on a file it cannot read changes nothing.
TEST_F(Config, SetterOnADamagedFileKeepsEveryKey) {
    fs::create_directories(file().parent_path());
    testsupport::write_file(file(), "[database]\nenabled = True\n");
    const auto c = metertest::capture([] { return ovra_main({"redudedid", "--disable_database"}); });
    EXPECT_EQ(c.status, 0) << c.err;
    const std::string dir = file().parent_path().string();
    EXPECT_EQ(testsupport::read_file(file()), "[database]\nenabled = False\npath = " + dir +
                                                   "/ovra.db\ncollection_dir = /\n\n[config_version]\nnumber = 1\n\n");

    const std::string huge = "[database]\nenabled = True\n" + std::string(2 << 20, '#');
    testsupport::write_file(file(), huge);
    EXPECT_THROW(enable_db(false), ConfigError);
    EXPECT_EQ(testsupport::read_file(file()), huge);
}

// The settings name the user's folders: a new file is the owner's alone,
// whatever the umask.
TEST_F(Config, NewFileIsTheOwnersAlone) {
    const mode_t old_mask = ::umask(022);
    EXPECT_FALSE(db_is_enabled());
    ::umask(old_mask);
    struct stat st {};
    ASSERT_EQ(::stat(file().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

// A first run on a full home folder: the default file cannot be written, the
// run says so and measures with the defaults.
TEST_F(Config, FullHomeFolderDoesNotBlockMeasuring) {
    TempDir music;
    testsupport::Tone tone;
    ASSERT_TRUE(testsupport::synth(music / "t.flac", tone));
    const auto r = testsupport::run_with_file_size_limit(
        {testsupport::bin("redudedid").string(), "-n", music.path().string()}, 40);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_NE(r.err.find("Warning: cannot write the settings file \"" + file().string() + "\": File too large; "
                         "the default settings are used\n"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("DR = 0"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(file()));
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
