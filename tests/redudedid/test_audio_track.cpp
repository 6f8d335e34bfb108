// Decoding every supported format in process, and reading WAV files
// directly, including the broken ones.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sstream>

#include "redudedid/measuring/audio_file_reader.h"
#include "redudedid/measuring/audio_track.h"
#include "tests/redudedid/meter_capture.h"
#include "tests/support/test_support.h"

using namespace redudedid;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

void put(std::string& s, std::uint32_t v, int bytes) {
    // Lowest byte first, as RIFF files require: 0xFFFE in two bytes is written as FE FF.
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// A WAV file of our own: the given sample bytes after a PCM (or extensible) header,
// an extra chunk before the data, and a data chunk that may claim more bytes than follow.
std::string wav_bytes(int channels, int rate, int bits, const std::string& data, bool extensible = false,
                      std::uint32_t claimed = 0) {
    std::string fmt;
    put(fmt, extensible ? 0xFFFE : 1, 2);
    put(fmt, channels, 2);
    put(fmt, rate, 4);
    // Bytes per second, then bytes per frame: 48000 Hz, 2 channels and 16 bits give 192000 and 4.
    put(fmt, rate * channels * bits / 8, 4);
    put(fmt, channels * bits / 8, 2);
    put(fmt, bits, 2);
    if (extensible) {
        // The extension is 22 bytes long: 2 for the valid bits, 4 for the channel mask (3 is front
        // left and right) and 16 for the sub-format GUID, whose first two bytes are the format
        // tag.
        put(fmt, 22, 2);
        put(fmt, bits, 2);
        put(fmt, 3, 4);
        put(fmt, 1, 2);  // PCM sub-format GUID
        // The length is passed explicitly because the text contains zero bytes, and the first of
        // them would otherwise end the string.
        fmt += std::string("\x00\x00\x00\x00\x10\x00\x80\x00\x00\xAA\x00\x38\x9B\x71", 14);
    }
    std::string body = "WAVE";
    body += "fmt ";
    put(body, static_cast<std::uint32_t>(fmt.size()), 4);
    body += fmt;
    body += "LIST";
    // The size field says 5 while six bytes follow, since RIFF chunks start at even offsets. A
    // parser that skips only the stated size would look for the data chunk one byte too early.
    put(body, 5, 4);
    body += std::string("INFOx", 5) + '\0';  // odd size, padded
    body += "data";
    // A `claimed` of 0 stands for the true length, so it cannot be used to build a file that
    // claims to have no data.
    put(body, claimed ? claimed : static_cast<std::uint32_t>(data.size()), 4);
    body += data;
    std::string out = "RIFF";
    // The RIFF size counts from "WAVE" onwards, which makes it 8 less than the file size. It
    // reflects the real bytes even when the data chunk claims more.
    put(out, static_cast<std::uint32_t>(body.size()), 4);
    return out + body;
}

std::string s16(std::initializer_list<int> v) {
    std::string s;
    // The cast to 16 bits gives the two's complement pattern of negative values: -32768 becomes
    // 0x8000, stored as 00 80.
    for (int x : v) put(s, static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)), 2);
    return s;
}

// A default-constructed iterator marks the end, so the result is true as soon as the folder has
// one entry.
bool leftovers(const fs::path& dir) { return fs::directory_iterator(dir) != fs::directory_iterator(); }

}  // namespace

TEST(WavRead, SixteenBitScaling) {
    TempDir dir;
    testsupport::write_file(dir / "a.wav", wav_bytes(2, 48000, 16, s16({-32768, 32767, 0, 16384})));
    AudioTrack t;
    ASSERT_TRUE(t.open((dir / "a.wav").string()));
    EXPECT_EQ(t.Fs, 48000);  // WAV files keep their rate
    EXPECT_EQ(t.channels, 2);
    EXPECT_EQ(t.sample_width, 2);
    EXPECT_EQ(t.get_file_ext_code(), 6);
    ASSERT_FALSE(t.Y.is_double());
    ASSERT_EQ(t.Y.rows(), 2u);
    // The divisor is 32769, so neither extreme reaches full scale: -32768 gives -0.99997 and 32767
    // gives 0.99994.
    EXPECT_FLOAT_EQ(static_cast<float>(t.Y.at(0, 0)), -32768.0f / 32769.0f);
    EXPECT_NEAR(t.Y.at(0, 0), -0.99997, 1e-5);
    EXPECT_NEAR(t.Y.at(0, 1), 0.99994, 1e-5);
    EXPECT_FLOAT_EQ(static_cast<float>(t.Y.at(1, 1)), 16384.0f / 32769.0f);
    EXPECT_DOUBLE_EQ(t.time(), 2.0 / 48000);
}

TEST(WavRead, ThirtyTwoAndEightBitAndExtensible) {
    TempDir dir;
    std::string d32;
    put(d32, 0x80000000u, 4);
    put(d32, 0x40000000u, 4);
    testsupport::write_file(dir / "b.wav", wav_bytes(1, 44100, 32, d32));
    AudioTrack t;
    ASSERT_TRUE(t.open((dir / "b.wav").string()));
    ASSERT_TRUE(t.Y.is_double());
    // 32-bit samples are divided by exactly 2^31, unlike the 16-bit ones, so the lowest value is
    // exactly -1.0 and 0x40000000 is 0.5. They are held as double because a float cannot represent
    // all 32-bit values.
    EXPECT_DOUBLE_EQ(t.Y.at(0, 0), -1.0);
    EXPECT_DOUBLE_EQ(t.Y.at(1, 0), 0.5);

    // Unsigned bytes: 128 is zero, 0 and 255 are the extremes.
    testsupport::write_file(dir / "c.wav", wav_bytes(1, 8000, 8, std::string("\x80\x00\xff", 3)));
    // The same AudioTrack is opened again, so the new result must replace the old one entirely,
    // including the switch from double back to float.
    ASSERT_TRUE(t.open((dir / "c.wav").string()));
    EXPECT_FALSE(t.Y.is_double());
    EXPECT_FLOAT_EQ(static_cast<float>(t.Y.at(0, 0)), 0.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(t.Y.at(1, 0)), -128.0f / 257.0f);
    EXPECT_FLOAT_EQ(static_cast<float>(t.Y.at(2, 0)), 127.0f / 257.0f);

    testsupport::write_file(dir / "e.wav", wav_bytes(2, 44100, 16, s16({1, 2, 3, 4}), true));
    ASSERT_TRUE(t.open((dir / "e.wav").string()));
    // Four 16-bit values in two channels make two frames; the longer header must not be taken for
    // sample data.
    EXPECT_EQ(t.Y.rows(), 2u);
}

// (A 24-bit file is no broken file: it is decoded as the other formats are.)
TEST(WavRead, BrokenFilesFailWithTheErrorMessages) {
    TempDir dir;
    const std::pair<std::string, std::string> cases[] = {
        {"trunc.wav", wav_bytes(2, 44100, 16, s16({1, 2, 3, 4}), false, 4000)},
        {"text.wav", "this is not audio at all\n"},
        {"empty.wav", ""},
    };
    for (const auto& [name, bytes] : cases) {
        testsupport::write_file(dir / name, bytes);
        AudioTrack t;
        const std::string path = (dir / name).string();  // clang 14 cannot capture a structured binding
        const auto c = metertest::capture([&] { return t.open(path) ? 1 : 0; });
        EXPECT_EQ(c.status, 0) << name;
        // rfind with start position 0 can match only at the beginning, so this tests that the
        // message starts with the given text.
        EXPECT_EQ(c.err.rfind("Unexpected error: ", 0), 0u) << name << ": " << c.err;
        EXPECT_NE(c.err.find("\n\n - ERROR ! \n"), std::string::npos) << name;
        // A failed open leaves the track in its empty state, with no samples and with rate and
        // channel count at 0.
        EXPECT_TRUE(t.Y.empty());
        EXPECT_EQ(t.Fs, 0);
        EXPECT_EQ(t.channels, 0);
    }
}

TEST(WavHeader, ParsesChunksAndRejectsOthers) {
    WavFormat fmt;
    const std::string good = wav_bytes(2, 96000, 16, s16({1, 2}));
    std::istringstream in(good);
    // An empty string means the header was accepted; otherwise the result is the reason for
    // rejecting it.
    EXPECT_EQ(parse_wav_header(in, good.size(), fmt), "");
    EXPECT_EQ(fmt.Fs, 96000);
    EXPECT_EQ(fmt.data_size, 4u);
    // The data chunk is found behind the extra LIST chunk: it is the last thing in the file, and
    // two 16-bit samples take 4 bytes.
    EXPECT_EQ(fmt.data_offset, good.size() - 4);

    std::string flt = good;
    // The RIFF header takes 12 bytes and the head of the "fmt " chunk 8, so byte 20 is the low
    // byte of the format tag.
    flt[20] = 3;  // IEEE float format tag
    std::istringstream in2(flt);
    EXPECT_NE(parse_wav_header(in2, flt.size(), fmt), "");
}

class Decode : public ::testing::Test {
protected:
    TempDir dir;
    TempDir tmp;  // the meter's temporary folder during the test
    // It takes its value from `tmp`, so it must be declared after it. Members are destroyed in
    // reverse order, so this one also goes before the folder it names.
    testsupport::ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};
};

TEST_F(Decode, EveryFormatArrivesAt44100) {
    struct Case { const char* name; std::vector<std::string> extra; int code; };
    // T.FLAC gets the same code as t.flac, so the case of the extension does not matter. t.oga
    // holds FLAC audio yet gets 13 rather than 0, so the code follows the name and not the codec.
    const Case cases[] = {
        {"t.flac", {}, 0}, {"t.mp3", {}, 1}, {"t.ogg", {"-c:a", "libvorbis"}, 2}, {"t.opus", {}, 3},
        {"t.m4a", {}, 5},  {"t.wv", {}, 7},  {"T.FLAC", {"-f", "flac"}, 0}, {"t.oga", {"-c:a", "flac"}, 13}};
    testsupport::Tone tone;
    // The source rate differs from the expected 44100, so the rate check below passes only if the
    // audio was really resampled.
    tone.rate = 48000;
    for (const Case& c : cases) {
        ASSERT_TRUE(testsupport::synth(dir / c.name, tone, c.extra)) << c.name;
        AudioTrack t;
        ASSERT_TRUE(t.open((dir / c.name).string())) << c.name;
        EXPECT_EQ(t.Fs, 44100) << c.name;
        EXPECT_EQ(t.channels, 2) << c.name;
        EXPECT_EQ(t.get_file_ext_code(), c.code) << c.name;
        EXPECT_NEAR(t.time(), 1.0, 0.1) << c.name;
        EXPECT_FALSE(t.Y.is_double()) << c.name;
    }
    // Decoding happens in process, so not even a successful run may put a file into the temporary
    // folder.
    EXPECT_FALSE(leftovers(tmp.path()));
}

TEST_F(Decode, DsdFiles) {
    ASSERT_TRUE(testsupport::write_dsf(dir / "d.dsf", 1.0));
    ASSERT_TRUE(testsupport::write_dff(dir / "d.dff", 1.0));
    for (const char* name : {"d.dsf", "d.dff"}) {
        AudioTrack t;
        ASSERT_TRUE(t.open((dir / name).string())) << name;
        // Both DSD containers arrive at the same 44100 Hz as the other decoded formats.
        EXPECT_EQ(t.Fs, 44100);
        EXPECT_EQ(t.channels, 2);
        EXPECT_NEAR(t.time(), 1.0, 0.1);
    }
    EXPECT_FALSE(leftovers(tmp.path()));
}

TEST_F(Decode, ThirtyTwoBitWavIsReadDirectlyInDoublePrecision) {
    testsupport::Tone tone;
    tone.rate = 48000;
    ASSERT_TRUE(testsupport::synth(dir / "w32.wav", tone, {"-c:a", "pcm_s32le"}));
    AudioTrack t;
    ASSERT_TRUE(t.open((dir / "w32.wav").string()));
    EXPECT_TRUE(t.Y.is_double());
    // The rate stays at 48000 here, whereas the decoded formats end at 44100: a WAV read directly
    // is not resampled.
    EXPECT_EQ(t.Fs, 48000);
    EXPECT_EQ(t.sample_width, 4);
}

TEST_F(Decode, BadFilesFailWithoutLeftovers) {
    testsupport::Tone tone;
    tone.seconds = 4;
    ASSERT_TRUE(testsupport::synth(dir / "full.flac", tone));
    const std::string full = testsupport::read_file(dir / "full.flac");
    // The beginning is intact and decodable, so this case shows that a track breaking off in the
    // middle is refused as a whole and not returned as a shorter one.
    testsupport::write_file(dir / "half.flac", full.substr(0, full.size() / 2));
    testsupport::write_file(dir / "head.flac", full.substr(0, 100));
    testsupport::write_file(dir / "text.flac", "just some words\n");
    testsupport::write_file(dir / "zero.flac", "");
    testsupport::write_file(dir / "note.txt", "words\n");
    // missing.flac was never written; it stands for a path that does not exist.
    for (const char* name : {"half.flac", "head.flac", "text.flac", "zero.flac", "note.txt", "missing.flac"}) {
        AudioTrack t;
        EXPECT_FALSE(t.open((dir / name).string())) << name;
        EXPECT_TRUE(t.Y.empty());
    }
    EXPECT_FALSE(leftovers(tmp.path()));
}

TEST_F(Decode, AwkwardNamesReachFfmpegIntact) {
    testsupport::Tone tone;
    tone.seconds = 0.5;
    for (const char* name : {"-dash.flac", "with space 'quote\".flac", "Ünïcødé ✓.flac", "pipe:x.flac"}) {
        ASSERT_TRUE(testsupport::synth(dir / "src.flac", tone));
        // The tone is made under a plain name and renamed afterwards, so the awkward name is put
        // to the reader alone and not to the tool that makes the tone.
        fs::rename(dir / "src.flac", dir / name);
        AudioTrack t;
        EXPECT_TRUE(t.open((dir / name).string())) << name;
    }
    // A relative name that starts with a dash.
    const fs::path old = fs::current_path();
    // Inside a folder path the dash is never the first character. Only a relative name puts it
    // there, where it could be taken for an option.
    fs::current_path(dir.path());
    AudioTrack t;
    EXPECT_TRUE(t.open("-dash.flac"));
    // The working directory belongs to the whole process and has to be put back for later tests.
    // The check above is an EXPECT, so this line is reached even when it fails.
    fs::current_path(old);
    EXPECT_FALSE(leftovers(tmp.path()));
}

TEST(WavHeader, DamagedHeadersNeverCrash) {
    // Every byte of a small valid file set to a few telling values, one at a time.
    const std::string good = wav_bytes(2, 44100, 16, s16({1, -2, 3, -4, 5, -6}), true);
    TempDir dir;
    const std::string path = (dir / "m.wav").string();
    int accepted = 0;
    // The file is 94 bytes long, so with five values per byte 470 variants are tried. Some equal
    // the original byte and leave the file valid.
    for (std::size_t i = 0; i < good.size(); ++i) {
        for (unsigned char v : {0x00, 0x01, 0x7f, 0x80, 0xff}) {
            std::string bad = good;
            bad[i] = static_cast<char>(v);
            WavFormat fmt;
            std::istringstream in(bad);
            if (parse_wav_header(in, bad.size(), fmt).empty()) {
                // An accepted header must place the data inside the file, or reading the samples
                // would run past its end.
                EXPECT_LE(fmt.data_offset + fmt.data_size, bad.size());
                ++accepted;
            }
            testsupport::write_file(path, bad);
            AudioTrack t;
            // Either outcome is allowed, so the status is ignored. What counts is that the call
            // returns, and that a track holding samples also has a channel count.
            metertest::capture([&] { return t.open(path) ? 1 : 0; });
            if (!t.Y.empty()) {
                EXPECT_GT(t.channels, 0);
            }
        }
    }
    // Guards the check inside the loop: if every variant were rejected, it would never run and the
    // test would pass without proving anything.
    EXPECT_GT(accepted, 0);
}
