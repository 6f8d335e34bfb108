// Runs threads: settings reloaded while other threads read them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "lookup/services/settings.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using lookup::Config;

// Gives each test a start and an end without a settings file. Only the file is reset: what
// reload_config last published stays in the process, so a test that reads the published settings
// has to reload first.
class SettingsTest : public ::testing::Test {
protected:
    void SetUp() override { fs::remove(lookup::config_path()); }
    void TearDown() override { fs::remove(lookup::config_path()); }
    // Goes round save_config so that malformed text reaches the file byte for byte.
    void write_raw(std::string_view text) { testsupport::write_file(lookup::config_path(), text); }
};

TEST_F(SettingsTest, FolderFollowsTheConfigHome) {
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // Stops here when the variable is unset, since building a path from a null pointer below would
    // be undefined.
    ASSERT_NE(xdg, nullptr);
    EXPECT_EQ(lookup::config_dir(), fs::path(xdg) / "pellora");
    EXPECT_TRUE(fs::is_directory(lookup::config_dir()));
}

TEST_F(SettingsTest, NoFileGivesThreeEmptyTextsAndOnlyTheUserAgent) {
    Config cfg = lookup::load_config();
    // The three known keys are present even without a file, so callers can read them without
    // checking that they exist.
    EXPECT_EQ(cfg.dump(), R"({"acoustid_key":"","discogs_key":"","discogs_secret":""})");
    EXPECT_EQ(lookup::build_discogs_headers(cfg), (lookup::Headers{{"User-Agent", "Pellora/1.0"}}));
}

TEST_F(SettingsTest, FilesThatAreNotAnObjectGiveTheDefaultsAndStayUntouched) {
    // The texts are a valid array, no JSON, a valid string, nothing at all, and an object cut off
    // after its first key. None may pass on a partial result.
    for (std::string_view text : {"[1, 2]", "not json {", "\"text\"", "", "{\"acoustid_key\": "}) {
        write_raw(text);
        EXPECT_EQ(lookup::load_config().dump(), R"({"acoustid_key":"","discogs_key":"","discogs_secret":""})")
            << text;
        // Loading must not write the defaults back, or a typing slip in a hand-edited file would
        // cost the user the rest of its content.
        EXPECT_EQ(testsupport::read_file(lookup::config_path()), text);
    }
}

TEST_F(SettingsTest, ExtraMembersAreKeptAndFileValuesOverlayTheDefaults) {
    // The file names one of the three known keys; discogs_key still reads as "" from the defaults,
    // and the unknown members come through with their nesting.
    write_raw(R"({"theme": "dark", "acoustid_key": "abc", "nested": {"a": [1]}})");
    Config cfg = lookup::load_config();
    EXPECT_EQ(cfg["acoustid_key"], "abc");
    EXPECT_EQ(cfg["discogs_key"], "");
    EXPECT_EQ(cfg["theme"], "dark");
    EXPECT_EQ(cfg["nested"]["a"][0], 1);
}

TEST_F(SettingsTest, DiscogsAuthorizationNeedsBothKeyAndSecret) {
    struct Case {
        const char* key;
        const char* secret;
        bool authorized;
    };
    // Either half alone gives no Authorization header at all, rather than one with an empty key or
    // secret; the User-Agent is there in all three cases.
    for (const Case& c : {Case{"k", "", false}, Case{"", "s", false}, Case{"k", "s", true}}) {
        Config cfg = {{"discogs_key", c.key}, {"discogs_secret", c.secret}};
        auto headers = lookup::build_discogs_headers(cfg);
        EXPECT_EQ(headers.at("User-Agent"), "Pellora/1.0");
        EXPECT_EQ(headers.count("Authorization"), c.authorized ? 1u : 0u) << c.key << "/" << c.secret;
        if (c.authorized) {
            EXPECT_EQ(headers.at("Authorization"), "Discogs key=k, secret=s");
        }
    }
    // A value of the wrong type counts as missing.
    EXPECT_EQ(lookup::build_discogs_headers(Config{{"discogs_key", 12}, {"discogs_secret", "s"}}).count("Authorization"),
              0u);
}

// Discogs credentials that are not plausible keys never reach a request
// header (a line break in them would add headers of its own).
TEST_F(SettingsTest, DiscogsAuthorizationNeedsPlausibleKeys) {
    // The other half of each pair is a value accepted in the test above, so one implausible half
    // is enough to drop the header. The three cases are a line break, blanks and a length of 200.
    for (const auto& [key, secret] : std::vector<std::pair<std::string, std::string>>{
             {"k\r\nX-Injected: 1", "s"}, {"k", "s e c r e t"}, {std::string(200, 'k'), "s"}}) {
        const auto headers = lookup::build_discogs_headers(Config{{"discogs_key", key}, {"discogs_secret", secret}});
        EXPECT_EQ(headers, (lookup::Headers{{"User-Agent", "Pellora/1.0"}})) << key << "/" << secret;
    }
    // The same rule by way of the file: the published headers lack the credentials, and the
    // problem text names the member at fault.
    write_raw(R"({"discogs_key": "k k", "discogs_secret": "s"})");
    lookup::reload_config();
    EXPECT_EQ(lookup::discogs_headers().count("Authorization"), 0u);
    EXPECT_NE(lookup::current_settings()->problem.find("discogs_key no parece una clave válida"), std::string::npos)
        << lookup::current_settings()->problem;
    // Reloading without a file must clear the message, and it also keeps this test's bad key from
    // staying published for the tests that follow.
    fs::remove(lookup::config_path());
    lookup::reload_config();
    EXPECT_EQ(lookup::current_settings()->problem, "");
}

// A settings file over 1 MiB is not read at all (a huge one took seconds and
// gigabytes, and its key was sent): the defaults, and a message that says why.
TEST_F(SettingsTest, FileOverOneMebibyteIsRefusedWithAMessage) {
    // The opening text has 30 bytes and the closing 2, so the file is kLargestConfigFile + 32
    // bytes long. It is well-formed JSON with a usable key, which leaves the size as the only
    // reason to refuse it.
    std::string big = R"({"acoustid_key": "k", "pad": ")";
    big += std::string(lookup::kLargestConfigFile, 'x') + "\"}";
    write_raw(big);
    std::string problem;
    const Config cfg = lookup::load_config(&problem);
    EXPECT_EQ(cfg.dump(), R"({"acoustid_key":"","discogs_key":"","discogs_secret":""})");
    EXPECT_EQ(problem, "config.json ocupa " + std::to_string(big.size()) +
                           " bytes (más de 1 MiB) y no se ha leído: se usan los valores por omisión");
    // The published settings must follow the same refusal: an empty key and the same message that
    // load_config handed back through its pointer.
    lookup::reload_config();
    EXPECT_EQ(lookup::acoustid_key(), "");
    EXPECT_EQ(lookup::current_settings()->problem, problem);
    EXPECT_EQ(testsupport::read_file(lookup::config_path()), big);  // left as it is
    // A small file is read again.
    write_raw(R"({"acoustid_key": "k"})");
    EXPECT_EQ(lookup::load_config(&problem)["acoustid_key"], "k");
    lookup::reload_config();
}

TEST_F(SettingsTest, SaveWritesOwnerOnlyIndentedEscapedInOrder) {
    Config cfg;
    cfg["acoustid_key"] = "clé";
    cfg["discogs_key"] = "k";
    cfg["discogs_secret"] = "日本";
    lookup::save_config(cfg);
    EXPECT_EQ(testsupport::read_file(lookup::config_path()),
              "{\n  \"acoustid_key\": \"cl\\u00e9\",\n  \"discogs_key\": \"k\",\n"
              "  \"discogs_secret\": \"\\u65e5\\u672c\"\n}");
    struct stat st {};
    ASSERT_EQ(::stat(lookup::config_path().c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds, leaving the permissions alone to
    // compare.
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(lookup::load_config()["acoustid_key"], "clé");

    // Rewriting an existing file that had wider rights narrows them too.
    ::chmod(lookup::config_path().c_str(), 0644);
    lookup::save_config(Config{{"acoustid_key", "x"}});
    ASSERT_EQ(::stat(lookup::config_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    // A temporary file left behind would be a second copy of the keys on disk.
    EXPECT_FALSE(fs::exists(lookup::config_path().string() + ".tmp"));
}

TEST_F(SettingsTest, SaveFailureIsReportedWithoutTheValues) {
    fs::create_directories(lookup::config_path());  // a folder where the file should be
    try {
        lookup::save_config(Config{{"acoustid_key", "secret-value"}});
        // ADD_FAILURE records the failure without throwing, so the folder is still removed at the
        // end of the test.
        ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
        // The error text may end up in a log or on screen, so it must not carry the key.
        EXPECT_EQ(std::string(e.what()).find("secret-value"), std::string::npos);
    }
    // Needs remove_all, because the plain remove in TearDown throws on a folder that is not empty.
    fs::remove_all(lookup::config_path());
}

TEST_F(SettingsTest, ReloadPublishesTheNewKeyWithoutARestart) {
    lookup::save_config(Config{{"acoustid_key", "first"}, {"discogs_key", ""}, {"discogs_secret", ""}});
    lookup::reload_config();
    EXPECT_EQ(lookup::acoustid_key(), "first");
    // Also fills in the Discogs pair, which was empty before, so the later check shows that the
    // reload rebuilds the headers along with the key.
    lookup::save_config(Config{{"acoustid_key", "second"}, {"discogs_key", "dk"}, {"discogs_secret", "ds"}});
    EXPECT_EQ(lookup::acoustid_key(), "first");  // hand edits wait for a reload
    lookup::reload_config();
    EXPECT_EQ(lookup::acoustid_key(), "second");
    EXPECT_EQ(lookup::discogs_headers().at("Authorization"), "Discogs key=dk, secret=ds");
}

TEST_F(SettingsTest, ReadersNeverSeeAMixOfTwoReloads) {
    // Writes the same number to all three values, so a consistent snapshot is easy to tell:
    // generation 7 has the key "7" and the header "Discogs key=7, secret=7".
    auto save_generation = [](int n) {
        std::string v = std::to_string(n);
        lookup::save_config(Config{{"acoustid_key", v}, {"discogs_key", v}, {"discogs_secret", v}});
        lookup::reload_config();
    };
    // Must be published before the readers start: at("Authorization") throws when the header is
    // missing, and an exception that leaves a thread's function ends the process.
    save_generation(0);
    std::atomic<bool> stop{false};
    std::atomic<int> mixed{0};
    std::vector<std::jthread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                // Key and header have to come from one snapshot. Two separate calls could fall on
                // either side of a reload and count a mix that is none.
                auto snap = lookup::current_settings();
                // This refers into the snapshot, so snap has to stay alive for as long as k is
                // used.
                const std::string& k = snap->acoustid_key;
                if (snap->discogs_headers.at("Authorization") != "Discogs key=" + k + ", secret=" + k) ++mixed;
            }
        });
    for (int n = 1; n < 60; ++n) save_generation(n);
    // The flag must be set before clear, because destroying a jthread joins it and these loops end
    // only on the flag. After the join no reader can still raise the count.
    stop = true;
    readers.clear();
    EXPECT_EQ(mixed, 0);
}

TEST(ServiceAddresses, DefaultsAndEnvironmentOverrides) {
    {
        // The DR database variable is set to an empty text rather than removed, and must still
        // give the default address. The inner block keeps these settings apart from the overrides
        // below.
        testsupport::ScopedEnv a("PELLORA_ACOUSTID_URL", std::nullopt), m("PELLORA_MUSICBRAINZ_URL", std::nullopt),
            c("PELLORA_COVERART_URL", std::nullopt), d("PELLORA_DISCOGS_URL", std::nullopt),
            r("PELLORA_DR_DATABASE_URL", "");
        EXPECT_EQ(lookup::acoustid_url(), "https://api.acoustid.org/v2/lookup");
        EXPECT_EQ(lookup::mb_url(), "https://musicbrainz.org/ws/2");
        EXPECT_EQ(lookup::caa_url(), "https://coverartarchive.org/release");
        EXPECT_EQ(lookup::caa_group_url(), "https://coverartarchive.org/release-group");
        EXPECT_EQ(lookup::discogs_url(), "https://api.discogs.com");
        EXPECT_EQ(lookup::dr_db_url(), "https://dr.loudness-war.info");
    }
    // An override replaces the server while the fixed path is still added: port 8001 gets
    // /v2/lookup. The slash at the end of the MusicBrainz value must not be doubled in front of
    // ws/2.
    testsupport::ScopedEnv a("PELLORA_ACOUSTID_URL", "http://127.0.0.1:8001"),
        m("PELLORA_MUSICBRAINZ_URL", "http://127.0.0.1:8002/"), c("PELLORA_COVERART_URL", "http://127.0.0.1:8003"),
        d("PELLORA_DISCOGS_URL", "http://127.0.0.1:8004"), r("PELLORA_DR_DATABASE_URL", "http://127.0.0.1:8005");
    EXPECT_EQ(lookup::acoustid_url(), "http://127.0.0.1:8001/v2/lookup");
    EXPECT_EQ(lookup::mb_url(), "http://127.0.0.1:8002/ws/2");
    EXPECT_EQ(lookup::caa_url(), "http://127.0.0.1:8003/release");
    EXPECT_EQ(lookup::discogs_url(), "http://127.0.0.1:8004");
    EXPECT_EQ(lookup::dr_db_url(), "http://127.0.0.1:8005");
}

TEST(Settings, MusicBrainzHeaders) {
    // MusicBrainz asks clients to identify themselves with a User-Agent; this one differs from the
    // text sent to Discogs.
    EXPECT_EQ(lookup::mb_headers().at("User-Agent"), "pellora/1.0 (personal project)");
}

}  // namespace

namespace {

// Under umask 0 the settings folder and every folder made for it are the
// owner's alone, and config.json stays 0600 through every save.
TEST(SettingsFolder, OwnerOnlyEvenUnderUmaskZero) {
    testsupport::TempDir root;
    // Neither "made" nor "config" exists yet, so the code under test has to create both as well as
    // its own folder.
    testsupport::ScopedEnv xdg{"XDG_CONFIG_HOME", (root / "made" / "config").string()};
    // With a mask of 0 the system removes no permission bits, so modes come out just as the code
    // asks for them. The mask belongs to the whole process and is put back before the assertions,
    // which may leave the test early.
    const mode_t old_mask = ::umask(0);
    const fs::path dir = lookup::config_dir();
    // The first save creates the file and the next two replace it, so both ways have to end in
    // 0600.
    for (int i = 0; i < 3; ++i) lookup::save_config(Config{{"acoustid_key", "k" + std::to_string(i)}});
    const fs::path file = lookup::config_path();
    ::umask(old_mask);
    struct stat st {};
    for (const fs::path& folder : {root / "made", root / "made" / "config", dir}) {
        ASSERT_EQ(::stat(folder.c_str(), &st), 0) << folder;
        EXPECT_EQ(st.st_mode & 0777, 0700) << folder;
    }
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600);
}

// A settings file nested 100,000 deep gives the defaults instead of a crash.
TEST(SettingsFile, DeeplyNestedFileGivesTheDefaults) {
    // The brackets match, so this is well-formed JSON, and at about 200 KB it is far below the
    // size limit. Depth alone must cause the refusal, and the key "x" is dropped with the rest.
    std::string deep = "{\"acoustid_key\": \"x\", \"extra\": ";
    deep += std::string(100000, '[') + std::string(100000, ']') + "}";
    testsupport::write_file(lookup::config_path(), deep);
    const Config cfg = lookup::load_config();
    EXPECT_EQ(cfg["acoustid_key"], "");
    // This test does not use the SettingsTest fixture, so it has to remove its file itself.
    fs::remove(lookup::config_path());
}

}  // namespace
