// Runs threads: the meter's pool of tracks.
//
// The meter driver on real files: progress lines, file order, failures and
// the album value, on one thread and on a pool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "redudedid/measuring/dynamic_range_meter.h"
#include "tests/redudedid/meter_capture.h"
#include "tests/support/test_support.h"

using namespace redudedid;
namespace fs = std::filesystem;
using testsupport::TempDir;

namespace {

// Checks the meter's driver on audio synthesised into temporary folders. The first tests take the
// smallest pieces, the progress line's text and the path order; then one track goes through
// run_mp, good and bad, and whole folders go through DynamicRangeMeter. Runs are wrapped in
// metertest::capture where their standard error is compared with the records they leave, and
// lines() splits that text for counting and sorting. The Album tests share one folder, encoded
// before the first of them runs.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

}  // namespace

TEST(ProgressLine, NameColonBlankTabBlankDr) {
    EXPECT_EQ(progress_line("01 Intro.flac", 12), "01 Intro.flac: \t DR 12");
    EXPECT_EQ(progress_line("x.wav", -3), "x.wav: \t DR -3");
}

TEST(SortPaths, ByComponentsInCodePointOrder) {
    std::vector<std::string> p = {"/m/b.flac", "/m/B.flac", "/m/a/z.flac", "/m/a.flac", "/m/a b/c.flac", "/m/\xc3\xa9.flac"};
    sort_paths(p);
    // Paths compare folder by folder, not as whole strings: the component "a" comes before "a b"
    // and "a.flac". A plain string sort would put "/m/a/z.flac" after both, since a blank (0x20)
    // and a dot (0x2E) are below the slash (0x2F). Capital B (0x42) precedes small a (0x61), and
    // the bytes of the accented letter start at 0xC3, after all of ASCII.
    const std::vector<std::string> want = {"/m/B.flac", "/m/a/z.flac", "/m/a b/c.flac", "/m/a.flac", "/m/b.flac",
                                           "/m/\xc3\xa9.flac"};
    EXPECT_EQ(p, want);
}

TEST(RunMp, MeasuredAndFailedRecords) {
    TempDir dir;
    testsupport::Tone tone;
    tone.wave = "square";
    // A full-scale square wave has its peak equal to its RMS, so it has no dynamics at all; the
    // expected figure is negative, which also checks that the sign survives into the line and the
    // record.
    tone.amplitude = 1.0;
    ASSERT_TRUE(testsupport::synth(dir / "sq.wav", tone, {"-c:a", "pcm_s16le"}));
    testsupport::write_file(dir / "bad.flac", "text");

    AudioTrack at;
    MeterTrackResult ok;
    const auto c = metertest::capture([&] {
        ok = run_mp((dir / "sq.wav").string(), &at);
        return 0;
    });
    EXPECT_EQ(c.err, "sq.wav: \t DR -3\n");
    EXPECT_EQ(ok.file_name, "sq.wav");
    EXPECT_EQ(ok.ovra, -3);
    EXPECT_EQ(ok.fail, false);
    EXPECT_EQ(ok.duration, "0:01");
    // Fatal on purpose, because the next line dereferences the optional. A SHA-1 of 160 bits takes
    // 40 hex digits.
    ASSERT_TRUE(ok.sha1);
    EXPECT_EQ(ok.sha1->size(), 40u);
    EXPECT_EQ(at.Fs, 44100);  // the caller's track was filled

    MeterTrackResult bad;
    const std::string bad_path = (dir / "bad.flac").string();
    const auto c2 = metertest::capture([&] {
        bad = run_mp(bad_path);
        return 0;
    });
    // rfind from position 0 can match only at the start, so this is a "starts with" test. The
    // reason inside the parentheses is left open here.
    EXPECT_EQ(c2.err.rfind("- fail - " + bad_path + " (", 0), 0u) << c2.err;
    EXPECT_EQ(c2.err.back(), '\n');
    EXPECT_EQ(c2.err.substr(c2.err.size() - 2), ")\n") << c2.err;
    EXPECT_EQ(bad.file_name, "bad.flac");
    EXPECT_EQ(bad.fail, true);
    // A failed record carries neither a DR nor a fingerprint, so callers must look at fail, or at
    // the optionals, before dereferencing them.
    EXPECT_FALSE(bad.ovra);
    EXPECT_FALSE(bad.sha1);
}

// The folder is shared by every test of this fixture, so tests only read it; one that needs other
// contents copies tracks into a TempDir of its own.
class Album : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        dir_ = new TempDir;
        testsupport::Tone tone;
        tone.seconds = 2;
        // Three tracks of different dynamics, in an order that code-point sorting changes.
        tone.wave = "square";
        tone.amplitude = 0.9;
        ASSERT_TRUE(testsupport::synth(*dir_ / "a.flac", tone));
        tone.wave = "sine";
        ASSERT_TRUE(testsupport::synth(*dir_ / "B.flac", tone));
        tone.wave = "noise";
        tone.amplitude = 0.3;
        ASSERT_TRUE(testsupport::synth(*dir_ / "c.mp3", tone));
        testsupport::write_file(*dir_ / "cover.jpg", "jpeg");
        testsupport::write_file(*dir_ / "notes.txt", "words");
        testsupport::write_file(*dir_ / "LOUD.FLAC", "skipped: the extension is compared as written");
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }
    static TempDir* dir_;
};
TempDir* Album::dir_ = nullptr;

TEST_F(Album, FileOrderProgressLinesAndValue) {
    for (int threads : {1, 2}) {
        DynamicRangeMeter dr;
        int count = 0;
        const auto c = metertest::capture([&] {
            count = dr.scan_mp(dir_->path().string(), threads);
            return 0;
        });
        // Six files lie in the folder and three are measured. Both size checks are fatal because
        // the list is indexed right after.
        ASSERT_EQ(count, 3) << threads;
        ASSERT_EQ(dr.res_list.size(), 3u);
        EXPECT_EQ(dr.res_list[0].file_name, "B.flac");
        EXPECT_EQ(dr.res_list[1].file_name, "a.flac");
        EXPECT_EQ(dr.res_list[2].file_name, "c.mp3");
        EXPECT_EQ(dr.dir_name, dir_->path().string());
        double sum = 0;
        for (const auto& r : dr.res_list) sum += *r.ovra;
        // The album value is the mean of the tracks rounded to a whole number: 12, 9 and 8 would
        // give 29 / 3 = 9.67, so 10.
        EXPECT_EQ(dr.ovra, static_cast<int>(std::nearbyint(sum / 3)));
        // Whole lines only, one per track, whatever the order of completion.
        std::vector<std::string> got = lines(c.err);
        std::sort(got.begin(), got.end());
        std::vector<std::string> want;
        for (const auto& r : dr.res_list) want.push_back(progress_line(r.file_name, *r.ovra));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.err;
        // The metadata pass saw every kept file.
        EXPECT_EQ(dr.meta_data.get_value("c.mp3", "codec"), "mp3");
        // The scan left this file out of its results, yet the metadata answers for it, looked up
        // by bare name.
        EXPECT_TRUE(dr.meta_data.track_unreadable_failure("LOUD.FLAC"));
    }
}

TEST_F(Album, UnreadableFileAmongThree) {
    TempDir d;
    fs::copy_file(*dir_ / "a.flac", d / "a.flac");
    fs::copy_file(*dir_ / "B.flac", d / "B.flac");
    testsupport::write_file(d / "broken.flac", "not audio");
    DynamicRangeMeter dr;
    int count = 0;
    const auto c = metertest::capture([&] {
        count = dr.scan_mp(d.path().string(), 2);
        return 0;
    });
    // The return value counts measured tracks only, so one bad file lowers it from 3 to 2 without
    // stopping the scan.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(dr.res_list.size(), 2u);
    EXPECT_NE(c.err.find("- fail - " + (d / "broken.flac").string() + " (cannot determine the audio format of broken.flac)\n"),
              std::string::npos) << c.err;
    EXPECT_EQ(dr.failed_files, std::vector<std::string>{(d / "broken.flac").string()});
    // Two progress lines and one fail line.
    EXPECT_EQ(lines(c.err).size(), 3u);
}

TEST_F(Album, FilesListAndEmptyCases) {
    DynamicRangeMeter dr;
    // Set beforehand to show that a scan of listed files, given no folder, leaves the name alone.
    dr.dir_name = "kept";
    const std::vector<std::string> files = {(*dir_ / "c.mp3").string(), (*dir_ / "B.flac").string()};
    EXPECT_EQ(dr.scan_mp(std::nullopt, 2, files), 2);
    // The list named c.mp3 first: listed files are sorted too.
    EXPECT_EQ(dr.res_list[0].file_name, "B.flac");
    EXPECT_EQ(dr.dir_name, "kept");

    TempDir empty;
    testsupport::write_file(empty / "cover.jpg", "jpeg");
    testsupport::write_file(empty / "notes.txt", "words");
    DynamicRangeMeter none;
    const auto c = metertest::capture([&] { return none.scan_mp(empty.path().string(), 2); });
    // capture hands back the lambda's value as status, here the number of tracks. Nothing to
    // measure is 0 and silent, while a path that is no folder gives -1 below.
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.err, "");
    EXPECT_EQ(none.ovra, 0);
    EXPECT_EQ(none.scan_mp(std::nullopt, 2, std::vector<std::string>{}), 0);
    EXPECT_EQ(none.scan_mp((*dir_ / "a.flac").string(), 2), -1);
    EXPECT_EQ(none.scan_mp((empty / "nowhere").string(), 2), -1);
}

TEST_F(Album, ScanFileAddsUp) {
    DynamicRangeMeter dr;
    metertest::capture([&] {
        EXPECT_TRUE(dr.scan_file((*dir_ / "a.flac").string()));
        EXPECT_TRUE(dr.scan_file((*dir_ / "B.flac").string()));
        EXPECT_FALSE(dr.scan_file((*dir_ / "notes.txt").string()));
        return 0;
    });
    ASSERT_EQ(dr.res_list.size(), 2u);
    // Unlike a folder scan, single files add up without a division: tracks of 10 and 7 would leave
    // 17. The refused notes.txt adds nothing.
    EXPECT_EQ(dr.ovra, *dr.res_list[0].ovra + *dr.res_list[1].ovra);
    EXPECT_EQ(dr.coll_dir, "/");
}
