// --tag when things go wrong: a disk that fills while a tag is saved, files
// and folders that cannot be written, names too long for a copy's name, and
// the copies an interrupted run left behind. The audio files must come out
// whole, every file that could be tagged must be, and the run must say
// which were not.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>

#include "redudedid/tags/checked_stream.h"
#include "redudedid/tags/file_copy.h"
#include "redudedid/tags/tagger.h"
#include "tests/redudedid/meter_cli.h"
#include "tests/support/test_support.h"

namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

using metertest::has;
using metertest::meter_args;
using metertest::tone_file;

common::process::Result meter(const std::vector<std::string>& args) { return testsupport::run(meter_args(args)); }

std::vector<std::string> hidden_names(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().front() == '.') out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}


}  // namespace

// A FLAC file without padding and an MP3 file without an ID3v2 tag must grow
// to take the tag, and the disk is full (a file-size limit just above their
// sizes): neither may be replaced, both are named, the run fails.
TEST(TagFailures, FullDiskLeavesEveryFileWholeAndFailsTheRun) {
    TempDir flac_dir, mp3_dir;
    tone_file(flac_dir / "a.flac");
    ASSERT_TRUE(testsupport::run({"metaflac", "--remove", "--block-type=PADDING", "--dont-use-padding",
                                  (flac_dir / "a.flac").string()})
                    .ok());
    tone_file(mp3_dir / "b.mp3", {"-id3v2_version", "0", "-write_xing", "0"});
    for (const fs::path& file : {flac_dir / "a.flac", mp3_dir / "b.mp3"}) {
        SCOPED_TRACE(file.filename().string());
        const fs::path dir = file.parent_path();
        const std::string ext = file.extension().string();
        const std::string before = testsupport::read_file(file);
        const auto r = testsupport::run_with_file_size_limit(meter_args({"--tag", "-n", dir.string()}),
                                                             before.size() + 8);
        EXPECT_EQ(r.exit_code, 1) << r.err;
        EXPECT_EQ(testsupport::read_file(file), before);
        EXPECT_EQ(hidden_names(dir), std::vector<std::string>{}) << "a copy was left behind";
        EXPECT_TRUE(has(r.err, "Error: Not tagged: " + file.string() + ": the tags could not be saved: File too large"))
            << r.err;
        EXPECT_TRUE(has(r.err, "Done with errors: 1 file could not be tagged")) << r.err;
        EXPECT_FALSE(has(r.err, "Success!")) << r.err;

        // With room on the disk the same file takes its tag.
        const auto ok = meter({"--tag", "-n", dir.string()});
        EXPECT_EQ(ok.exit_code, 0) << ok.err;
        EXPECT_EQ(redudedid::read_dr_tag(file, ext), std::vector<std::string>{"0"});
    }
    EXPECT_TRUE(testsupport::run({"flac", "-t", "-s", (flac_dir / "a.flac").string()}).ok());
}

// One file that cannot be tagged does not stop the others, the reports or the
// later folders of -r. The longest name the file system takes still gets a
// copy whose name fits.
TEST(TagFailures, EachFileFailsOnItsOwn) {
    TempDir dir;
    const fs::path album = dir / "album";
    const std::string longest = std::string(255 - 5, 'n') + ".flac";
    tone_file(album / "a.flac");
    tone_file(album / "b.flac");
    tone_file(album / longest);
    tone_file(dir / "later" / "c.flac");
    const bool root = ::geteuid() == 0;  // root may write anything: no read-only case then
    ::chmod((album / "a.flac").c_str(), 0444);
    const std::string a_before = testsupport::read_file(album / "a.flac");

    const auto r = meter({"--tag", "-r", dir.path().string()});
    EXPECT_EQ(r.exit_code, root ? 0 : 1) << r.err;
    for (const fs::path& p : {album / "b.flac", album / longest, dir / "later" / "c.flac"})
        EXPECT_EQ(redudedid::read_dr_tag(p, ".flac"), std::vector<std::string>{"0"}) << p;
    if (!root) {
        EXPECT_EQ(testsupport::read_file(album / "a.flac"), a_before);
        EXPECT_TRUE(has(r.err, "Error: Not tagged: " + (album / "a.flac").string() + ": the file is not writable")) << r.err;
        EXPECT_TRUE(has(r.err, "Done with errors: 1 file could not be tagged")) << r.err;
    }
    EXPECT_TRUE(fs::exists(album / "ovra-DR0.txt"));
    EXPECT_TRUE(fs::exists(dir / "later" / "ovra-DR0.txt"));
    EXPECT_EQ(hidden_names(album), std::vector<std::string>{});
}

// A folder where no copy can be made: its files are reported, the folders
// after it are tagged.
TEST(TagFailures, ReadOnlyFolderIsReportedAndTheRunGoesOn) {
    if (::geteuid() == 0) GTEST_SKIP() << "root may write in any folder";
    TempDir dir;
    tone_file(dir / "a" / "x.flac");
    tone_file(dir / "b" / "y.flac");
    ::chmod((dir / "a").c_str(), 0555);
    const auto r = meter({"--tag", "-n", "-r", dir.path().string()});
    ::chmod((dir / "a").c_str(), 0755);
    EXPECT_EQ(r.exit_code, 1);
    EXPECT_TRUE(has(r.err, "Error: Not tagged: " + (dir / "a" / "x.flac").string() +
                               ": unable to make a copy in the folder: Permission denied"))
        << r.err;
    EXPECT_EQ(redudedid::read_dr_tag(dir / "b" / "y.flac", ".flac"), std::vector<std::string>{"0"});
}

// Copies of a killed run are removed by the next run over the folder; files
// that only look alike, links, recent copies and copies still in use stay.
TEST(TagFailures, StaleCopiesOfAKilledRunAreRemoved) {
    TempDir dir;
    tone_file(dir / "a.flac");
    const auto make = [&](const std::string& name, long age_seconds) {
        testsupport::write_file(dir / name, std::string(1000, 'x'));
        const time_t when = ::time(nullptr) - age_seconds;
        const utimbuf times{when, when};
        ::utime((dir / name).c_str(), &times);
    };
    make(".a.flac.drtag-Ab12cD", 3600);         // stale: goes
    make(".n" + std::string(230, 'x') + ".drtag-zz9999", 3600);  // a cut name: goes too
    make(".a.flac.drtag-Ab12c", 3600);          // five characters: not ours
    make("a.flac.drtag-Ab12cD", 3600);          // not hidden: not ours
    make(".a.flac.drtag-Ab12cE", -3600);        // newer than the run
    make(".a.flac.drtag-LOCKED", 3600);         // in use by a running tagging
    fs::create_symlink(dir / "a.flac", dir / ".b.flac.drtag-Link00");
    const int held = ::open((dir / ".a.flac.drtag-LOCKED").c_str(), O_RDONLY);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);

    const auto r = meter({"--tag", "-n", dir.path().string()});
    ::close(held);
    EXPECT_EQ(r.exit_code, 0) << r.err;
    EXPECT_TRUE(has(r.err, "- removed a copy left by an interrupted tagging: " + (dir / ".a.flac.drtag-Ab12cD").string()))
        << r.err;
    EXPECT_EQ(hidden_names(dir.path()), (std::vector<std::string>{".a.flac.drtag-Ab12c", ".a.flac.drtag-Ab12cE",
                                                                   ".a.flac.drtag-LOCKED", ".b.flac.drtag-Link00"}));
    EXPECT_TRUE(fs::exists(dir / "a.flac.drtag-Ab12cD"));
    EXPECT_EQ(redudedid::read_dr_tag(dir / "a.flac", ".flac"), std::vector<std::string>{"0"});
}

TEST(TagFailures, CopyNamesAreRecognised) {
    for (const char* name : {".a.flac.drtag-Ab12cD", ".x.drtag-000000", "..drtag-zzzzzz"})
        EXPECT_TRUE(redudedid::is_copy_name(name)) << name;
    for (const char* name : {"a.flac.drtag-Ab12cD", ".a.flac.drtag-Ab12c", ".a.flac.drtag-Ab12c!", ".a.flac",
                             ".a.flac.drtag-Ab12cD.flac"})
        EXPECT_FALSE(redudedid::is_copy_name(name)) << name;
}

// The stream TagLib saves through: every operation against a model of the
// file, and the length it expects against the file's.
TEST(CheckedStream, OperationsMatchAModelOfTheFile) {
    TempDir dir;
    const fs::path p = dir / "f";
    std::string model = "0123456789abcdefghij";
    testsupport::write_file(p, model);
    const int fd = ::open(p.c_str(), O_RDWR);
    ASSERT_GE(fd, 0);
    redudedid::CheckedStream s(fd, p.string());
    const auto check = [&](const char* step) {
        EXPECT_EQ(testsupport::read_file(p), model) << step;
        EXPECT_EQ(s.expected_length(), static_cast<long>(model.size())) << step;
        EXPECT_EQ(s.length(), static_cast<long>(model.size())) << step;
    };
    s.insert(TagLib::ByteVector("GROWN-BY-MORE", 13), 4, 2);
    model.replace(4, 2, "GROWN-BY-MORE");
    check("insert that grows");
    s.insert(TagLib::ByteVector("s", 1), 2, 6);
    model.replace(2, 6, "s");
    check("insert that shrinks");
    s.removeBlock(0, 3);
    model.erase(0, 3);
    check("remove");
    s.seek(-2, TagLib::IOStream::End);
    s.writeBlock(TagLib::ByteVector("END!", 4));
    model.replace(model.size() - 2, 2, "END!");
    check("write past the end");
    s.seek(1);
    EXPECT_EQ(std::string(s.readBlock(3).data(), 3), model.substr(1, 3));
    EXPECT_EQ(s.tell(), 4);
    s.truncate(5);
    model.resize(5);
    check("truncate");
    EXPECT_EQ(s.error(), 0);
    ::close(fd);
}

// A stream whose writes fail says so, and the length it expects differs from the file's.
TEST(CheckedStream, FailedWritesAreNoted) {
    TempDir dir;
    const fs::path p = dir / "f";
    testsupport::write_file(p, "abc");
    const int fd = ::open(p.c_str(), O_RDONLY);  // every write fails
    redudedid::CheckedStream s(fd, p.string());
    s.insert(TagLib::ByteVector("xyz", 3), 0, 0);
    EXPECT_NE(s.error(), 0);
    EXPECT_EQ(s.expected_length(), 6);
    EXPECT_EQ(s.length(), 3);
    ::close(fd);
}
