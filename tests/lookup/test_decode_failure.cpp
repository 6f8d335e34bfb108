// The note of a file that the decoder refused: the common reasons in
// Spanish, from the decoder's own texts; any other reason as it came.
#include <gtest/gtest.h>

#include <filesystem>

#include "lookup/file/decode_failure.h"
#include "lookup/measuring/images.h"
#include "redudedid/decoding/decoder.h"
#include "tests/support/test_support.h"

namespace {

const std::string kHead = "El archivo no se puede decodificar: ";

struct Discard : redudedid::decoding::SampleSink {
    void consume(const redudedid::decoding::SampleBlock&) override {}
};

TEST(DecodeFailure, CommonReasonsInSpanish) {
    struct Case {
        std::string reason;
        std::string shown;
    };
    const Case cases[] = {
        {"cannot open /m/a.flac: No such file or directory", "el archivo no existe"},
        {"not a regular file: /m/fifo.flac", "no es un archivo normal"},
        {"empty file: /m/a.flac", "el archivo está vacío"},
        {"no audio stream in /m/cover.flac", "no contiene audio"},
        {"no decoder for dst in /m/a.dff", "códec no compatible (dst)"},
        {"cannot determine the audio format of /m/a.flac", "formato de audio no reconocido"},
        {"damaged audio in /m/a.flac", "datos de audio dañados"},
        {"cannot decode /m/a.flac: Invalid data found when processing input", "datos de audio dañados"},
        {"cannot read /m/a.flac: Invalid data found when processing input", "datos dañados o que no son audio"},
        // Anything else keeps the decoder's words.
        {"cannot open /m/a.flac: Permission denied", "cannot open /m/a.flac: Permission denied"},
        {"out of memory", "out of memory"},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup::undecodable_note(c.reason), kHead + c.shown) << c.reason;
}

// The decoder's real texts for files it refuses are among the common ones.
TEST(DecodeFailure, WhatTheDecoderSays) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "not audio at all, just a few words of text\n");
    testsupport::write_file(dir / "empty.flac", "");
    ASSERT_TRUE(testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "color=red:s=16x16",
                                  "-frames:v", "1", "-f", "image2", "-c:v", "png", (dir / "picture.flac").string()})
                    .ok());
    std::filesystem::create_directory(dir / "folder.flac");
    struct Case {
        const char* name;
        std::vector<std::string> shown;  // any of these
    };
    const Case cases[] = {
        {"missing.flac", {"el archivo no existe"}},
        {"empty.flac", {"el archivo está vacío"}},
        {"folder.flac", {"no es un archivo normal"}},
        {"picture.flac", {"no contiene audio"}},
        {"notes.flac", {"datos dañados o que no son audio", "formato de audio no reconocido"}},
    };
    for (const Case& c : cases) {
        std::string note;
        try {
            namespace dec = redudedid::decoding;
            dec::Decoder decoder((dir / c.name).string());
            Discard sink;
            decoder.run({dec::Branch{lookup::kWaveformFilters, dec::SampleType::f32, false, &sink}});
            note = "decoded";
        } catch (const redudedid::decoding::DecodeError& e) {
            note = lookup::undecodable_note(e.what());
        }
        bool known = false;
        for (const std::string& shown : c.shown) known = known || note == kHead + shown;
        EXPECT_TRUE(known) << c.name << ": " << note;
    }
}

}  // namespace
