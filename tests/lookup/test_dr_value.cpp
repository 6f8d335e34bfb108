/*
 * Checks the library's DR value against the one the separate meter program prints for the same
 * file, over several sample formats and containers. Files that can't be measured must give "NA"
 * together with a reason. Both tests point HOME and XDG_CONFIG_HOME into a temporary folder, so
 * the user's own settings play no part and any settings written would show up there.
 */
#include <gtest/gtest.h>

#include "lookup/measuring/dr_value.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The DR the meter's own command line prints for the file ("name: \t DR 12").
std::string meter_dr(const fs::path& file) {
    // Joins both output streams, so the result is found whichever one the program prints it to.
    auto run = testsupport::run({testsupport::bin("redudedid").string(), "-f", file.string()});
    const std::string text = run.out + run.err;
    const size_t at = text.find(": \t DR ");
    if (at == std::string::npos) return "NA";
    // The marker is 7 characters long, so at + 7 is the first digit: "DR 12" gives "12". A marker
    // with no digits after it gives "NA".
    size_t end = at + 7;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    return end > at + 7 ? text.substr(at + 7, end - at - 7) : "NA";
}

TEST(DrValue, EqualsTheMetersOnEveryKindOfFile) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv home("HOME", (dir / "home").string());
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "config").string());
    fs::create_directories(dir / "home");
    ASSERT_TRUE(testsupport::synth(dir / "noise.flac", {.seconds = 7.0, .amplitude = 0.3, .wave = "noise"},
                                   {"-sample_fmt", "s16"}));
    ASSERT_TRUE(testsupport::synth(dir / "sine 96k.flac", {.seconds = 4.0, .rate = 96000}, {"-sample_fmt", "s32"}));
    ASSERT_TRUE(testsupport::synth(dir / "noise.wav", {.seconds = 4.0, .rate = 48000, .wave = "noise"},
                                   {"-c:a", "pcm_s16le"}));
    ASSERT_TRUE(testsupport::write_dsf(dir / "tone.dsf", 4.0));
    for (const char* name : {"noise.flac", "sine 96k.flac", "noise.wav", "tone.dsf"}) {
        std::string why;
        const std::string ours = lookup::calc_dr((dir / name).string(), &why);
        // meter_dr also returns "NA" when it finds no value, so without this check two failures
        // would pass as equal.
        EXPECT_NE(ours, "NA") << name << ": " << why;
        EXPECT_EQ(ours, meter_dr(dir / name)) << name;
    }
}

TEST(DrValue, NoValueSaysWhyAndTheMetersSettingsAreNeverTouched) {
    testsupport::TempDir dir;
    testsupport::ScopedEnv home("HOME", (dir / "home").string());
    testsupport::ScopedEnv xdg("XDG_CONFIG_HOME", (dir / "config").string());
    fs::create_directories(dir / "home");
    testsupport::write_file(dir / "text.flac", "not audio\n");
    fs::create_directory(dir / "folder.flac");
    for (const char* name : {"text.flac", "missing.flac", "folder.flac"}) {
        std::string why;
        EXPECT_EQ(lookup::calc_dr((dir / name).string(), &why), "NA") << name;
        EXPECT_FALSE(why.empty()) << name;
    }
    ASSERT_TRUE(testsupport::synth(dir / "ok.flac", {.seconds = 4.0}));
    // A successful measurement has to come before the folder checks, or they would cover failed
    // calls alone.
    EXPECT_NE(lookup::calc_dr((dir / "ok.flac").string()), "NA");
    // A library caller neither creates nor reads the meter's settings file.
    EXPECT_FALSE(fs::exists(dir / "config")) << "settings folder made";
    EXPECT_TRUE(fs::is_empty(dir / "home"));
}

}  // namespace
