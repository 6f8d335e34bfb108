/*
 * Runs the tag writer against real files in a fresh temporary folder and judges it by what is on
 * disk afterwards. Most tests synthesise audio with ffmpeg, call write_dr_tag and read the value
 * back with read_dr_tag; others write junk bytes to provoke a refusal. Both functions take the
 * extension as a separate lower-case argument, while Tagger::update_track_tags works from a
 * measuring result and the path. Side effects are checked through the decoded audio hash, the
 * folder listing and the raw bytes.
 */
#include "redudedid/tags/tagger.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "redudedid/measuring/dynamic_range_meter.h"
#include "tests/support/test_support.h"

using namespace redudedid;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Decoded audio fingerprint: identical before and after tagging.
std::string audio_md5(const fs::path& p) {
    // Mapping only the audio streams keeps tags and embedded pictures out of the hash. If ffmpeg
    // fails, the output may be empty both before and after tagging and so compare equal, which is
    // why the exit status is checked here as well.
    auto r = testsupport::run({"ffmpeg", "-nostdin", "-v", "error", "-i", p.string(), "-map", "0:a", "-f", "md5", "-"});
    EXPECT_TRUE(r.ok()) << r.err;
    return r.out;
}

// Directory iteration has no defined order, so the names are sorted before a test compares them
// with a fixed list. A temporary copy left by a save would show up as an extra name.
std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

MeterTrackResult result(const std::string& name, int dr) {
    MeterTrackResult r;
    r.file_name = name;
    r.ovra = dr;
    r.fail = false;
    return r;
}

// The extension in name selects container and codec, and args go to ffmpeg just before the output
// path.
struct FormatCase {
    const char* name;
    std::vector<std::string> args;
};

// googletest finds this overload by argument-dependent lookup and prints the file name when a case
// fails, instead of a dump of the struct's bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class TagRoundTrip : public ::testing::TestWithParam<FormatCase> {};

}  // namespace

// Each format: the value is written, a second run replaces it, the audio
// decodes bit for bit as before, the mode is kept and no copy is left over.
TEST_P(TagRoundTrip, ReplacesValueAndKeepsAudio) {
    TempDir dir;
    const fs::path file = dir / GetParam().name;
    testsupport::Tone tone;
    tone.seconds = 0.5;
    ASSERT_TRUE(testsupport::synth(file, tone, GetParam().args));
    // Mode 0640 differs from the 0644 or 0600 that a newly created file commonly gets, so a save
    // that replaces the file without copying the mode is noticed.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const std::string before = audio_md5(file);
    const std::string ext = file.extension().string();

    write_dr_tag(file, ext, "7");
    EXPECT_EQ(read_dr_tag(file, ext), std::vector<std::string>{"7"});
    write_dr_tag(file, ext, "12");
    // Comparing with a one-element list also catches a writer that appends: that would give "7"
    // and "12" together.
    EXPECT_EQ(read_dr_tag(file, ext), std::vector<std::string>{"12"});

    EXPECT_EQ(audio_md5(file), before);
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{GetParam().name});
}

// The first case already carries DR=3, so even its first write has to replace a value, and its
// name has spaces, brackets and quotes. bare.mp3 starts with neither an ID3v2 tag nor a Xing
// header. Test names may hold only letters, digits and underscores, hence the index instead of the
// file name.
INSTANTIATE_TEST_SUITE_P(
    Formats, TagRoundTrip,
    ::testing::Values(FormatCase{"a b [x] 'q'.flac", {"-metadata", "DR=3", "-metadata", "title=T"}},
                      FormatCase{"tone.mp3", {"-metadata", "title=T"}},
                      FormatCase{"bare.mp3", {"-id3v2_version", "0", "-write_xing", "0"}},
                      FormatCase{"tone.ogg", {"-c:a", "libvorbis"}},
                      FormatCase{"tone.opus", {"-c:a", "libopus"}},
                      FormatCase{"tone.m4a", {"-c:a", "aac"}},
                      FormatCase{"tone.mp4", {"-c:a", "aac", "-metadata", "title=T"}},
                      FormatCase{"Ünïcode.flac", {}}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(Tagger, MpegFileWithoutAnyTagGetsAnId3v2Tag) {
    TempDir dir;
    const fs::path file = dir / "bare.mp3";
    ASSERT_TRUE(testsupport::synth(file, {}, {"-id3v2_version", "0", "-write_xing", "0"}));
    // Guards the premise: if ffmpeg had written a tag after all, the check after the save would
    // prove nothing.
    ASSERT_NE(testsupport::read_file(file).substr(0, 3), "ID3");
    write_dr_tag(file, ".mp3", "-2");
    EXPECT_EQ(testsupport::read_file(file).substr(0, 3), "ID3");
    EXPECT_EQ(read_dr_tag(file, ".mp3"), std::vector<std::string>{"-2"});
}

TEST(Tagger, Mp3FrameIsUtf8Txxx) {
    TempDir dir;
    const fs::path file = dir / "t.mp3";
    ASSERT_TRUE(testsupport::synth(file, {}));
    write_dr_tag(file, ".mp3", "9");
    write_dr_tag(file, ".mp3", "10");
    const std::string bytes = testsupport::read_file(file);
    // Frame id, size, flags, then encoding byte 3 (UTF-8), "DR", NUL, value.
    const auto at = bytes.find("TXXX");
    ASSERT_NE(at, std::string::npos);
    // An ID3v2 frame header takes 4 + 4 + 2 = 10 bytes, and the six bytes after it are 1 for the
    // encoding, 2 for "DR", 1 for NUL and 2 for "10". The length is passed explicitly because of
    // the embedded NUL. The literal is split so that neither the hex escape nor \0 swallows the
    // characters after it.
    EXPECT_EQ(bytes.substr(at + 10, 6), std::string("\x03" "DR\0" "10", 6));
    EXPECT_EQ(bytes.find("TXXX", at + 4), std::string::npos) << "a second TXXX frame";
}

TEST(Tagger, UnsupportedTypesFailWithTheirExtensionAndStayUntouched) {
    TempDir dir;
    for (const char* name : {"a.wav", "b.AC3", "c.wma"}) {
        const fs::path file = dir / name;
        testsupport::write_file(file, "not really audio");
        Tagger tagger;
        const std::string ext = fs::path(name).extension().string();
        std::string lower_ext = ext;
        // The message carries the extension in lower case, so "b.AC3" must be reported as ".ac3".
        // The cast is needed because tolower is undefined for negative char values.
        for (auto& c : lower_ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        try {
            tagger.update_track_tags(result(name, 5), file);
            FAIL() << name << " was tagged";
        } catch (const TaggingError& e) {
            EXPECT_EQ(std::string(e.what()), "Tagging " + lower_ext + " files not supported");
        }
        EXPECT_EQ(testsupport::read_file(file), "not really audio");
    }
}

TEST(Tagger, ExtensionsOutsideTheListAreSkippedAndUpperCaseIsTagged) {
    TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "TRACK.FLAC", {}));
    testsupport::write_file(dir / "x.wv", "wavpack");
    Tagger tagger;
    // An extension outside the list returns false without throwing, unlike the listed but
    // unsupported types, which raise TaggingError.
    EXPECT_FALSE(tagger.update_track_tags(result("x.wv", 4), dir / "x.wv"));
    EXPECT_TRUE(tagger.update_track_tags(result("TRACK.FLAC", 8), dir / "TRACK.FLAC"));
    EXPECT_EQ(read_dr_tag(dir / "TRACK.FLAC", ".flac"), std::vector<std::string>{"8"});
}

TEST(Tagger, DamagedFileRaisesAndIsKept) {
    TempDir dir;
    const fs::path file = dir / "broken.flac";
    testsupport::write_file(file, "fLaC but nothing else");
    EXPECT_THROW(write_dr_tag(file, ".flac", "3"), TaggingError);
    EXPECT_EQ(testsupport::read_file(file), "fLaC but nothing else");
    // The failed save must also have removed any working copy it made.
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"broken.flac"});
    EXPECT_THROW(write_dr_tag(dir / "missing.flac", ".flac", "3"), TaggingError);
}

TEST(Tagger, LinkIsFollowedAndKept) {
    TempDir dir;
    ASSERT_TRUE(testsupport::synth(dir / "real.flac", {}));
    fs::create_symlink(dir / "real.flac", dir / "link.flac");
    write_dr_tag(dir / "link.flac", ".flac", "11");
    // A save that renames a new file over the given path would turn the link into a regular file
    // and leave real.flac without the value.
    EXPECT_TRUE(fs::is_symlink(dir / "link.flac"));
    EXPECT_EQ(read_dr_tag(dir / "real.flac", ".flac"), std::vector<std::string>{"11"});
}

// A tagging process killed at any moment leaves the file either as it was or
// fully tagged: the file itself is never written in place.
TEST(Tagger, KilledSaveNeverLeavesAHalfWrittenFile) {
    TempDir dir;
    const fs::path file = dir / "long.flac";
    testsupport::Tone tone;
    tone.seconds = 20;
    // Noise compresses poorly, so the FLAC file is large and a save takes longer, which makes it
    // likelier that the kill lands in the middle of one.
    tone.wave = "noise";
    ASSERT_TRUE(testsupport::synth(file, tone));
    const std::string before = audio_md5(file);
    for (int delay_ms : {30, 120, 400}) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child saves in an endless loop and leaves only through the signal or _exit. _exit
        // skips destructors, so the child cannot delete the folder the parent still uses.
        if (child == 0) {
            for (int i = 0;; ++i) {
                try {
                    write_dr_tag(file, ".flac", std::to_string(i));
                } catch (...) {
                    ::_exit(3);
                }
            }
        }
        ::usleep(static_cast<useconds_t>(delay_ms) * 1000);
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        // A child that exited with 3 after an exception was not interrupted, so that round would
        // have tested nothing.
        ASSERT_TRUE(WIFSIGNALED(status)) << "the tagging child failed on its own";
        EXPECT_EQ(audio_md5(file), before) << delay_ms;
        // The list is empty if the kill came before the first completed save, and otherwise holds
        // one number.
        EXPECT_LE(read_dr_tag(file, ".flac").size(), 1u);
    }
}
