#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>

#include "lookup/dr_bridge.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(DrCapture, OnlyTheProgressLineOfTheMeasuredFileCounts) {
    struct Case {
        std::string capture;
        std::string base;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"/music/Album DR 10/song.flac\n\nsong.flac: \t DR 12\n\nsong.flac :\nDR      = 12\n", "song.flac", "12"},
        {"/music/Album DR 10/song.flac\n\n- fail - song.flac\nError: invalid audio file \n", "song.flac", "NA"},
        {"song.flac: \t DR -3\n", "song.flac", "NA"},
        {"song.flac :\nDR      = 9\n", "song.flac", "NA"},
        {"other.flac: \t DR 7\n", "song.flac", "NA"},
        {"x song.flac: \t DR 7\n", "song.flac", "NA"},
        {"a.flac: \t DR 8\nb.flac: \t DR 14\n", "b.flac", "14"},
        {"DR 5: \t DR 11\n", "DR 5", "11"},
        {"", "song.flac", "NA"},
    };
    for (const auto& c : cases) EXPECT_EQ(lookup::parse_dr_capture(c.capture, c.base), c.expected) << c.capture;
}

struct Target {
    dev_t dev;
    ino_t ino;
    bool operator==(const Target&) const = default;
};

Target target_of(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return {st.st_dev, st.st_ino};
}

class DrBridge : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = std::make_unique<testsupport::TempDir>();
        fs::create_directories(dir_->path() / "Album DR 10");
        ASSERT_TRUE(testsupport::synth(dir_->path() / "Album DR 10" / "sine.flac", {.seconds = 4.0, .amplitude = 0.5}));
        ASSERT_TRUE(testsupport::synth(dir_->path() / "square.flac", {.seconds = 4.0, .amplitude = 0.5, .wave = "square"}));
        ASSERT_TRUE(testsupport::synth(dir_->path() / "noise.flac", {.seconds = 4.0, .amplitude = 0.5, .wave = "noise"}));
        testsupport::write_file(dir_->path() / "text.flac", "not audio at all\n");
    }
    static void TearDownTestSuite() { dir_.reset(); }
    static std::string file(const std::string& name) { return (dir_->path() / name).string(); }
    static std::unique_ptr<testsupport::TempDir> dir_;
};
std::unique_ptr<testsupport::TempDir> DrBridge::dir_;

TEST_F(DrBridge, MeasuresAFileAndIgnoresDigitsInItsPath) {
    // A steady sine measures DR 0, whatever the folder's name says.
    EXPECT_EQ(lookup::calc_dr(file("Album DR 10/sine.flac")), "0");
    // A square wave's value is negative, which is no DR value.
    EXPECT_EQ(lookup::calc_dr(file("square.flac")), "NA");
    EXPECT_EQ(lookup::calc_dr(file("text.flac")), "NA");
    EXPECT_EQ(lookup::calc_dr(file("missing.flac")), "NA");
}

TEST_F(DrBridge, DescriptorsAreRestoredAndConcurrentCallsKeepTheirOwnValues) {
    // A temporary folder of our own: other test programs measuring at the
    // same time leave their capture files in the shared one.
    testsupport::TempDir tmp;
    testsupport::ScopedEnv tmpdir("TMPDIR", tmp.path().string());
    const Target in = target_of(0), out = target_of(1), err = target_of(2);
    const std::string noise_alone = lookup::calc_dr(file("noise.flac"));
    ASSERT_NE(noise_alone, "NA");
    EXPECT_NE(noise_alone, "0");
    auto a = std::async(std::launch::async, [] { return lookup::calc_dr(file("noise.flac")); });
    auto b = std::async(std::launch::async, [] { return lookup::calc_dr(file("Album DR 10/sine.flac")); });
    EXPECT_EQ(a.get(), noise_alone);
    EXPECT_EQ(b.get(), "0");
    EXPECT_EQ(target_of(0), in);
    EXPECT_EQ(target_of(1), out);
    EXPECT_EQ(target_of(2), err);
    // The temporary capture files are gone.
    for (const auto& entry : fs::directory_iterator(fs::temp_directory_path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("pellora-dr-")) << entry.path();
}

}  // namespace

#include "redudedid/ovra_config.h"

namespace {

// With the meter's database enabled but unusable, the meter asks on standard
// input how to repair it. Our standard input here is a pipe that never ends;
// the run must still end at once, seeing no input.
TEST_F(DrBridge, TheMetersDialoguesSeeTheEndOfInputNeverOurs) {
    testsupport::TempDir db_dir;
    testsupport::write_file(db_dir / "empty.db", "");
    redudedid::set_db_path((db_dir / "empty.db").string());
    redudedid::enable_db(true);

    int never_ending[2];
    ASSERT_EQ(::pipe(never_ending), 0);
    const int saved_in = ::dup(0);
    ::dup2(never_ending[0], 0);

    auto result = std::async(std::launch::async, [] { return lookup::calc_dr(file("Album DR 10/sine.flac")); });
    const bool ended = result.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    if (!ended) ::close(never_ending[1]);  // let the stuck run finish before we leave
    EXPECT_TRUE(ended);
    // The repair dialogue ran (and measured nothing), so the value is missing.
    EXPECT_EQ(result.get(), "NA");

    ::dup2(saved_in, 0);
    ::close(saved_in);
    ::close(never_ending[0]);
    if (ended) ::close(never_ending[1]);
    redudedid::enable_db(false);
}

}  // namespace
