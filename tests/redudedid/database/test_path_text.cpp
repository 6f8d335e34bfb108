// Path texts of the database dialogues.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "redudedid/support/writable_path.h"
#include "redudedid/database/path_text.h"
#include "tests/support/test_support.h"

using namespace redudedid;

TEST(PathText, ExpandsHomeAndVariables) {
    testsupport::ScopedEnv home("HOME", "/home/tester");
    testsupport::ScopedEnv var("PELLORA_TEST_VAR", "value");
    // std::nullopt takes the variable out of the environment, so the cases for an unset name hold
    // on each machine.
    testsupport::ScopedEnv unset("PELLORA_TEST_UNSET", std::nullopt);
    // "~" counts only at the start of the text. What cannot be expanded stays as typed: an unset
    // name, "$5", an unclosed brace and a lone "$".
    const std::pair<const char*, const char*> cases[] = {
        {"~", "/home/tester"},
        {"~/music", "/home/tester/music"},
        {"a~/b", "a~/b"},
        {"$PELLORA_TEST_VAR/x", "value/x"},
        {"${PELLORA_TEST_VAR}x", "valuex"},
        {"$PELLORA_TEST_UNSET/x", "$PELLORA_TEST_UNSET/x"},
        {"${PELLORA_TEST_UNSET}", "${PELLORA_TEST_UNSET}"},
        {"cost $5", "cost $5"},
        {"${unclosed", "${unclosed"},
        {"$", "$"},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(expand_user_and_vars(in), out) << in;
}

TEST(PathText, AbsoluteAndFolderParts) {
    const std::string cwd = std::filesystem::current_path().string();
    // Worked out on the text alone, as these folders need not exist: "." is dropped, "b/.."
    // cancels out and the final slash goes.
    EXPECT_EQ(absolute_normal("/a/./b/../c/"), "/a/c");
    EXPECT_EQ(absolute_normal("/"), "/");
    EXPECT_EQ(absolute_normal("x/y"), cwd + "/x/y");
    EXPECT_EQ(absolute_normal(" x"), cwd + "/ x");  // answers are not trimmed
    EXPECT_EQ(folder_part("/a/b/c.db"), "/a/b");
    EXPECT_EQ(folder_part("/c.db"), "/");
    EXPECT_EQ(folder_part("c.db"), "");
}

TEST(PathText, WritableFolderOrAWritableParent) {
    testsupport::TempDir dir;
    EXPECT_TRUE(test_path_validity(dir.path().string()));
    // Neither level exists, but the temporary folder above them can be written.
    EXPECT_TRUE(test_path_validity((dir / "not" / "yet").string()));
    EXPECT_FALSE(test_path_validity("/"));
    EXPECT_FALSE(test_path_validity(""));
    // Root is not held back by permission bits, so these checks would mean nothing for it.
    if (::geteuid() != 0) {
        std::filesystem::create_directories(dir / "locked");
        ::chmod((dir / "locked").c_str(), 0555);
        // Neither locked/x nor locked is writable, the temporary folder above is.
        EXPECT_TRUE(test_path_validity((dir / "locked" / "x").string()));
        EXPECT_FALSE(test_path_validity("/proc/1/x"));
        ::chmod((dir / "locked").c_str(), 0755);
    }
}

TEST(PathText, BackupNamesNeverOverwrite) {
    testsupport::TempDir dir;
    const std::string db = (dir / "ovra.db").string();
    // The function returns a name without creating the file, so the answer changes only once
    // something exists there.
    EXPECT_EQ(free_backup_name(db, ".d_save"), db + ".d_save");
    testsupport::write_file(db + ".d_save", "1");
    EXPECT_EQ(free_backup_name(db, ".d_save"), db + ".d_save.1");
    testsupport::write_file(db + ".d_save.1", "2");
    // A folder counts as taken just like a file, so 2 is skipped as well.
    std::filesystem::create_directories(db + ".d_save.2");
    EXPECT_EQ(free_backup_name(db, ".d_save"), db + ".d_save.3");
    // Each suffix is numbered on its own.
    EXPECT_EQ(free_backup_name(db, ".de_save"), db + ".de_save");
}
