// A small made-up music library for the collection's tests: four albums of
// two short tracks each, each album of a known verdict, made with ffmpeg and
// sox at test time.
//   Genuine/        genuine 96 kHz / 24-bit
//   Upsampled/      44.1 kHz material brought up to 96 kHz
//   Padded/CD1, CD2 16-bit audio in a 24-bit container, one track per disc
//   Lossy/          MP3
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lookup/provenance_cases.h"
#include "tests/support/test_support.h"

namespace libraryfixture {

namespace fs = std::filesystem;
using provenancecases::ffmpeg;
using provenancecases::must;

struct Album {
    std::string folder;   // relative to the library
    std::string verdict;  // the album's worst verdict
    std::string flag;     // its flag ("" for none)
};

inline const std::vector<Album>& albums() {
    static const std::vector<Album> list{{"Genuine", "genuine", ""},
                                         {"Upsampled", "upsampled", "upsampled"},
                                         {"Padded", "padded", "padded"},
                                         {"Lossy", "lossy", "lossy"}};
    return list;
}

// Copies `from` to `to` with tags of an album.
inline void tagged(const fs::path& from, const fs::path& to, const std::string& artist, const std::string& album,
                   int track, std::vector<std::string> codec = {"-c:a", "copy"}) {
    fs::create_directories(to.parent_path());
    std::vector<std::string> args{"-i", from.string(), "-map_metadata", "-1"};
    args.insert(args.end(), codec.begin(), codec.end());
    for (const std::string& m : std::vector<std::string>{"artist=" + artist, "album=" + album, "date=2001", "title=Pista " + std::to_string(track),
                          "track=" + std::to_string(track)})
        args.insert(args.end(), {"-metadata", m});
    args.push_back(to.string());
    must(ffmpeg(args));
}

// Makes the library in `root` (sources in `work`); 3 s per track.
inline void make_library(const fs::path& root, const fs::path& work, double seconds = 3.0) {
    fs::create_directories(work);
    auto w = [&](const char* name) { return work / name; };
    provenancecases::wide_band(w("src96.flac"), 96000, seconds);
    must(ffmpeg({"-i", w("src96.flac").string(), "-ar", "44100", "-sample_fmt", "s32", w("down44.flac").string()}));
    must(ffmpeg({"-i", w("down44.flac").string(), "-ar", "96000", "-sample_fmt", "s32", w("up96.flac").string()}));
    must({"sox", w("src96.flac").string(), "-b", "16", w("mid16.wav").string()});
    must({"sox", w("mid16.wav").string(), "-b", "24", w("padded.flac").string()});
    must({"sox", w("src96.flac").string(), "-b", "16", w("cd44.wav").string(), "rate", "-v", "44100"});
    for (int t = 1; t <= 2; ++t) {
        const std::string n = "0" + std::to_string(t);
        tagged(w("src96.flac"), root / "Genuine" / (n + ".flac"), "Artista G", "Genuino", t);
        tagged(w("up96.flac"), root / "Upsampled" / (n + ".flac"), "Artista U", "Subido", t);
        tagged(w("padded.flac"), root / "Padded" / ("CD" + std::to_string(t)) / (n + ".flac"), "Artista P", "Relleno", t);
        tagged(w("cd44.wav"), root / "Lossy" / (n + ".mp3"), "Artista L", "Perdido", t,
               {"-c:a", "libmp3lame", "-b:a", "128k"});
    }
}

// A test whose every case gets its own copy of the library (made once per
// test program) in `lib()`.
class LibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        made() = std::make_unique<testsupport::TempDir>();
        make_library(*made() / "lib", *made() / "work");
    }
    static void TearDownTestSuite() { made().reset(); }
    void SetUp() override { fs::copy(*made() / "lib", lib(), fs::copy_options::recursive); }

    fs::path lib() const { return dir / "lib"; }

    testsupport::TempDir dir;

private:
    static std::unique_ptr<testsupport::TempDir>& made() {
        static std::unique_ptr<testsupport::TempDir> folder;
        return folder;
    }
};

}  // namespace libraryfixture
