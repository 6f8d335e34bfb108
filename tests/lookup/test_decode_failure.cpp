// The note of a file that the decoder refused: the kind of failure the
// decoder reports, in Spanish.
#include <gtest/gtest.h>

#include <filesystem>

#include "lookup/file/decode_failure.h"
#include "lookup/measuring/images.h"
#include "redudedid/decoding/decoder.h"
#include "tests/support/test_support.h"

namespace {

namespace dec = redudedid::decoding;
using Kind = dec::DecodeError::Kind;

// Every expected note is this head plus a reason, and the comparison is of the whole string, so
// extra text on either side of the reason fails too.
const std::string kHead = "El archivo no se puede decodificar: ";

// Drops every block: the test only needs the decoder to run far enough to throw, and a branch
// needs a sink.
struct Discard : dec::SampleSink {
    void consume(const dec::SampleBlock&) override {}
};

// The English text is the decoder's, for logs: the note does not read it.
TEST(DecodeFailure, EachKindInSpanish) {
    struct Case {
        dec::DecodeError error;
        std::string shown;
    };
    // The optional third value of an error is the detail shown in parentheses. With "dst" the
    // codec note ends in "(dst)"; without it the parentheses go as well, not leaving an empty
    // pair. The internal row gives no third value, yet its message is expected in the parentheses.
    const Case cases[] = {
        {{Kind::missing, "cannot open /m/a.flac: No such file or directory"}, "el archivo no existe"},
        {{Kind::unreadable, "cannot open /m/a.flac: Permission denied", "Permission denied"},
         "no se puede leer (Permission denied)"},
        {{Kind::not_regular, "not a regular file: /m/fifo.flac"}, "no es un archivo normal"},
        {{Kind::empty, "empty file: /m/a.flac"}, "el archivo está vacío"},
        {{Kind::not_audio, "cannot read /m/a.flac: Invalid data found when processing input"},
         "datos dañados o que no son audio"},
        {{Kind::no_audio_stream, "no audio stream in /m/cover.flac"}, "no contiene audio"},
        {{Kind::unsupported_codec, "no decoder for dst in /m/a.dff", "dst"}, "códec no compatible (dst)"},
        {{Kind::unsupported_codec, "no decoder for  in /m/a.dff"}, "códec no compatible"},
        {{Kind::unknown_format, "cannot determine the audio format of /m/a.flac"}, "formato de audio no reconocido"},
        {{Kind::damaged, "damaged audio in /m/a.flac"}, "datos de audio dañados"},
        {{Kind::stopped, "stopped"}, "decodificación detenida"},
        {{Kind::internal, "out of memory"}, "error interno del decodificador (out of memory)"},
    };
    for (const Case& c : cases) EXPECT_EQ(lookup::undecodable_note(c.error), kHead + c.shown) << c.error.what();
}

// The decoder's real texts for files it refuses are among the common ones.
TEST(DecodeFailure, WhatTheDecoderSays) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "notes.flac", "not audio at all, just a few words of text\n");
    testsupport::write_file(dir / "empty.flac", "");
    // A one-frame PNG under an audio name: readable media with no audio stream, unlike the plain
    // text of notes.flac. The assertion stops the test here if ffmpeg cannot run, since the
    // picture case would otherwise fail as a missing file.
    ASSERT_TRUE(testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-f", "lavfi", "-i", "color=red:s=16x16",
                                  "-frames:v", "1", "-f", "image2", "-c:v", "png", (dir / "picture.flac").string()})
                    .ok());
    // A directory exists but is not a regular file, which keeps this case apart from missing.flac,
    // a name that is never created.
    std::filesystem::create_directory(dir / "folder.flac");
    struct Case {
        const char* name;
        // More than one entry means either note is accepted. Plain text may be refused as bad data
        // or as an unknown format, and the test does not fix which.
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
        // Construction and run share one try block because a refusal may come from either. An
        // exception of another type is not caught here and fails the test.
        try {
            dec::Decoder decoder((dir / c.name).string());
            Discard sink;
            decoder.run({dec::Branch{lookup::kWaveformFormat, &sink}});
            // Lacks the head, so it can match no expected note: a file that decodes without error
            // fails its case, and the message shows this word.
            note = "decoded";
        } catch (const dec::DecodeError& e) {
            note = lookup::undecodable_note(e);
        }
        bool known = false;
        for (const std::string& shown : c.shown) known = known || note == kHead + shown;
        EXPECT_TRUE(known) << c.name << ": " << note;
    }
}

}  // namespace
