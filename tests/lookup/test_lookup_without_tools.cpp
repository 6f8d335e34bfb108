/*
 * Runs the built lookup program as a child process and checks the JSON record it prints for a
 * generated FLAC. The child starts with an emptied environment: PATH names an empty folder and the
 * service URLs refuse connections. The record is then cut out of the output, and its stream facts,
 * measured figures and notes are checked in turn.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/lookup/fake_services.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The lookup's command line with a search path that holds no program at
// all: every figure still comes, from the one in-process decoding.
TEST(LookupWithoutTools, NoMediaProgramIsNeeded) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "home");
    fs::create_directories(dir / "empty-bin");
    const auto flac = dir / "Album" / "01 tone.flac";
    fs::create_directories(flac.parent_path());
    ASSERT_TRUE(testsupport::synth(flac, {.seconds = 5.0, .wave = "noise"}, {"-sample_fmt", "s16"}));
    const std::string refused = fakes::refusing_url();
    // env is called by its full path, and -i drops inherited variables, so the test's own PATH
    // cannot reach the lookup.
    auto run = testsupport::run({"/usr/bin/env", "-i", "PATH=" + (dir / "empty-bin").string(),
                                 "HOME=" + (dir / "home").string(), "PELLORA_MUSICBRAINZ_URL=" + refused,
                                 "PELLORA_ACOUSTID_URL=" + refused, "PELLORA_COVERART_URL=" + refused,
                                 "PELLORA_DISCOGS_URL=" + refused, "PELLORA_DR_DATABASE_URL=" + refused,
                                 testsupport::bin("lookup").string(), "--json", flac.string()});
    ASSERT_TRUE(run.ok()) << run.err;
    // Other output may come before the record, so parsing starts at its first key, "path".
    const auto json_at = run.out.find("{\"path\"");
    ASSERT_NE(json_at, std::string::npos) << run.out;
    const auto record = nlohmann::json::parse(run.out.substr(json_at));
    EXPECT_EQ(record["sample_rate"], 44100);
    EXPECT_EQ(record["bit_depth"], 16);
    EXPECT_EQ(record["codec"], "flac");
    EXPECT_TRUE(record["dr"].is_string());
    EXPECT_NE(record["dr"], "NA");
    EXPECT_TRUE(record["lufs"].is_number());
    EXPECT_TRUE(record["true_peak"].is_number());
    EXPECT_TRUE(record["waveform"].is_string());
    EXPECT_TRUE(record["spectrogram"].is_string());
    // Services that refuse may leave notes of their own; none is about the file.
    for (const auto& note : record["notes"]) {
        const std::string line = note.get<std::string>();
        // Any of these words in a note would mean that decoding or a measurement had failed.
        for (const char* word : {"decodificar", "medir el DR", "huella acústica", "sonoridad"})
            EXPECT_EQ(line.find(word), std::string::npos) << line;
    }
}

}  // namespace
