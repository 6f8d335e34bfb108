#include <gtest/gtest.h>

#include <chrono>
#include <sstream>

#include <nlohmann/json.hpp>

#include "tests/lookup/fake_services.h"
#include "tests/lookup/lookup_fixture.h"
#include "tests/support/test_support.h"

namespace {

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

class Cli : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    testsupport::ScopedEnv mb{"PELLORA_MUSICBRAINZ_URL", fakes::refusing_url()};
    testsupport::ScopedEnv caa{"PELLORA_COVERART_URL", fakes::refusing_url()};
    testsupport::ScopedEnv ac{"PELLORA_ACOUSTID_URL", fakes::refusing_url()};
};

TEST_F(Cli, WithoutAnArgumentPrintsTheUsageLine) {
    const auto r = testsupport::run({testsupport::bin("lookup").string()});
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "Uso: lookup archivo.flac\n");
}

TEST_F(Cli, PrintsTheFourteenFields) {
    const auto path = lookupfixture::tagged_flac(dir / "Álbum (Japan) 2001" / "01 – it's \"x\".flac",
                                                 {{"TITLE", "Canción"}, {"DATE", "1999"}});
    const auto r = testsupport::run({testsupport::bin("lookup").string(), path.string(), "ignored"});
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 18u) << r.out;
    EXPECT_EQ(lines[0], "Procesando: " + path.string());
    EXPECT_EQ(lines[1], "  → fingerprint...");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[3], "  Título:     Canción");
    EXPECT_EQ(lines[4], "  Artista:    -");
    EXPECT_EQ(lines[5], "  Álbum:      -");
    EXPECT_EQ(lines[6], "  Año:        2001");
    EXPECT_EQ(lines[7], "  MBID:       -");
    EXPECT_EQ(lines[8], "  Release:    -");
    EXPECT_EQ(lines[9], "  Carátula:      no");
    EXPECT_EQ(lines[10], "  Sello:         -");
    EXPECT_EQ(lines[11], "  País:          Japan");
    EXPECT_EQ(lines[12], "  Soporte:       -");
    EXPECT_EQ(lines[13], "  Sample rate:   44100");
    EXPECT_EQ(lines[14].substr(0, 17), "  Bit depth:     ");
    EXPECT_EQ(lines[15], "  Canales:       2");
    EXPECT_EQ(lines[16].substr(0, 17), "  DR:            ");
    EXPECT_EQ(lines[17].substr(0, 17), "  Procedencia:   ");
}

TEST_F(Cli, TheFirstArgumentIsTheFileWhateverFollowsOrHowItBegins) {
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"TITLE", "Canción"}});
    lookupfixture::tagged_flac(dir / "F" / "-h.flac", {{"TITLE", "Guion"}});
    const std::string lookup_bin = testsupport::bin("lookup").string();
    struct Case {
        std::vector<std::string> argv;
        std::string shown_path;
        std::string title_line;
    };
    const std::vector<Case> cases{
        {{lookup_bin, path.string(), "--help"}, path.string(), "  Título:     Canción"},
        {{lookup_bin, path.string(), "-h", "--json"}, path.string(), "  Título:     Canción"},
        {{lookup_bin, path.string(), "--json=1"}, path.string(), "  Título:     Canción"},
        // a file name that looks like an option, given relative to the folder
        {{"sh", "-c", "cd \"$0\" && exec \"$1\" -h.flac", (dir / "F").string(), lookup_bin}, "-h.flac",
         "  Título:     Guion"},
    };
    for (const auto& c : cases) {
        const auto r = testsupport::run(c.argv);
        ASSERT_EQ(r.exit_code, 0) << c.argv[1] << " " << r.err;
        const auto lines = lines_of(r.out);
        ASSERT_EQ(lines.size(), 18u) << r.out;
        EXPECT_EQ(lines[0], "Procesando: " + c.shown_path);
        EXPECT_EQ(lines[3], c.title_line);
    }
}

TEST_F(Cli, JsonLineHoldsTheWholeRecord) {
    const auto cover = dir / "front.png";
    ASSERT_TRUE(testsupport::run({"ffmpeg", "-v", "quiet", "-f", "lavfi", "-i", "color=blue:s=4x4", "-frames:v", "1",
                                  cover.string()}).ok());
    const auto path = lookupfixture::tagged_flac(dir / "F" / "01.flac", {{"ARTIST", "A"}, {"ALBUM", "B"}});
    ASSERT_TRUE(testsupport::run({"metaflac", "--import-picture-from=" + cover.string(), path.string()}).ok());
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = testsupport::run({testsupport::bin("lookup").string(), "--json", path.string()});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    ASSERT_EQ(r.exit_code, 0) << r.err;
    const auto lines = lines_of(r.out);
    ASSERT_EQ(lines.size(), 19u);
    EXPECT_NE(lines[9].find("sí ("), std::string::npos);
    const auto j = nlohmann::json::parse(lines.back());
    EXPECT_EQ(j["path"], path.string());
    EXPECT_EQ(j["artist"], "A");
    EXPECT_TRUE(j["cover"].is_string());
    EXPECT_TRUE(j["waveform"].is_string());
    EXPECT_TRUE(j["alt_release_ids"].is_array());
    EXPECT_TRUE(j["dr_comparisons"].is_array());
    EXPECT_TRUE(j["notes"].is_array());
    EXPECT_EQ(j.size(), 29u);  // with the notes and the provenance
    // Refused connections cost no time limit, only the paced waits (two
    // release-group searches of two forms each).
    EXPECT_LT(seconds, 25.0);
}

}  // namespace
