/*
 * Checks file replacement on a real file system: each test builds its own temporary folder, calls
 * the code under test and then inspects modes, contents and directory listings. The result of
 * replace_file is empty on success and holds an error text on failure, so EXPECT_FALSE around a
 * call means that it worked. The last test covers only the naming of temporary siblings and
 * creates no file.
 */
#include "common/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Uses lstat, so a symbolic link would report its own mode and not its target's. The mask drops
// the file-type bits, which lets the result be compared with plain values such as 0644.
mode_t mode_of(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Sorted because directory iteration has no fixed order. Hidden names are listed too, so a
// leftover temporary file would show up in a comparison.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(ReplaceFile, NewAndExistingFilesTakeTheirModes) {
    TempDir dir;
    // A new file's mode depends on the process-wide umask, so it is pinned here: 0666 without 022
    // gives 0644. It is restored before the checks so that later tests are not affected.
    const mode_t old_mask = ::umask(022);
    using common::FileAccess;
    EXPECT_FALSE(common::replace_file(dir / "usual", "a", FileAccess::usual));
    EXPECT_FALSE(common::replace_file(dir / "private", "b", FileAccess::owner_only_when_new));
    ::umask(old_mask);
    EXPECT_EQ(mode_of(dir / "usual"), 0644u);
    EXPECT_EQ(mode_of(dir / "private"), 0600u);

    // An existing file keeps its bits, unless the access is owner-only.
    for (const char* name : {"usual", "private", "secret"}) {
        // This also creates "secret", which did not exist before. The chmod then sets exactly
        // 0640, since chmod ignores the umask, and 0640 differs from both modes a new file got
        // above.
        testsupport::write_file(dir / name, "old");
        ::chmod((dir / name).c_str(), 0640);
    }
    EXPECT_FALSE(common::replace_file(dir / "usual", "new", FileAccess::usual));
    EXPECT_FALSE(common::replace_file(dir / "private", "new", FileAccess::owner_only_when_new));
    EXPECT_FALSE(common::replace_file(dir / "secret", "new", FileAccess::owner_only));
    EXPECT_EQ(mode_of(dir / "usual"), 0640u);
    EXPECT_EQ(mode_of(dir / "private"), 0640u);
    EXPECT_EQ(mode_of(dir / "secret"), 0600u);
    for (const char* name : {"usual", "private", "secret"}) EXPECT_EQ(testsupport::read_file(dir / name), "new");
    // The exact listing also proves that no temporary copy stayed beside the targets.
    EXPECT_EQ(names_in(dir.path()), (std::vector<std::string>{"private", "secret", "usual"}));
}

// A link at the target is replaced by the file; what it points at is untouched.
TEST(ReplaceFile, LinkAtTheTargetIsNotFollowed) {
    TempDir dir;
    testsupport::write_file(dir / "victim", "precious");
    fs::create_symlink(dir / "victim", dir / "report.txt");
    EXPECT_FALSE(common::replace_file(dir / "report.txt", "report", common::FileAccess::usual));
    EXPECT_EQ(testsupport::read_file(dir / "victim"), "precious");
    EXPECT_FALSE(fs::is_symlink(dir / "report.txt"));
    EXPECT_EQ(testsupport::read_file(dir / "report.txt"), "report");
}

TEST(ReplaceFile, FailureLeavesNothingBehind) {
    TempDir dir;
    // The parent folder does not exist, so no file can be created there. The ASSERT below stops
    // the test before an empty error would be dereferenced.
    const auto error = common::replace_file(dir / "missing" / "x.txt", "x", common::FileAccess::usual);
    ASSERT_TRUE(error);
    EXPECT_EQ(*error, "No such file or directory");
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{});
}

// The name of a copy fits the folder's longest name, cut at a character boundary.
TEST(ReplaceFile, SiblingNamesFitTheLongestName) {
    TempDir dir;
    const std::size_t longest = common::longest_name(dir.path());
    const std::string plain = common::sibling_name_template(dir / "a.flac", ".drtag-");
    EXPECT_EQ(fs::path(plain).filename().string(), ".a.flac.drtag-XXXXXX");
    std::string name;
    while (name.size() + 2 <= longest) name += "é";  // two bytes each
    const std::string cut = fs::path(common::sibling_name_template(dir / name, ".drtag-")).filename().string();
    EXPECT_LE(cut.size(), longest);
    // The suffix is 7 bytes of ".drtag-" plus 6 of "XXXXXX", 13 in all.
    EXPECT_EQ(cut.substr(cut.size() - 13), ".drtag-XXXXXX");
    // Without the leading dot and the suffix, 14 bytes, only whole two-byte letters may remain.
    // With a limit of 255 there is room for 241 bytes, so at most 240 can be kept; an odd count
    // would mean half a letter.
    EXPECT_EQ((cut.size() - 14) % 2, 0u) << "cut inside a character";
}
