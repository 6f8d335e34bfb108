/*
 * Checks report text without measuring any audio: the tests fill a DynamicRangeMeter by hand, pass
 * it with a table object to a writer and compare the returned string. The table object decides the
 * markup, the writer decides which lines and columns appear. Whole reports are compared line by
 * line where the layout matters, and single fragments are searched for elsewhere. The last tests
 * cover tables built from query records and the function that puts a report on disk.
 */
#include "redudedid/batch/write_dr.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/ovra_global.h"
#include "tests/support/test_support.h"

using namespace redudedid;
using testsupport::TempDir;

namespace {

MeterTrackResult track(const std::string& name, int dr, double peak = -0.5, double rms = -12.25,
                       const std::string& duration = "3:05") {
    MeterTrackResult r;
    r.file_name = name;
    r.ovra = dr;
    r.dB_peak = peak;
    r.dB_rms = rms;
    r.duration = duration;
    r.sha1 = std::string(40, 'a');
    r.fail = false;
    return r;
}

// Leaves the other optional fields unset, so a test fills in just what it needs and the rest
// exercises the fallbacks.
TrackMetadata meta(const std::string& name) {
    TrackMetadata m;
    m.file_name = name;
    return m;
}

// Registers a track the way the writers look it up: by file name in track_map, with album and
// artist also counted per value. Two tracks of one album give album_counts["Album"] = 2. file_name
// must be set, as it is dereferenced unconditionally.
void add_meta(DynamicRangeMeter& drm, TrackMetadata m) {
    if (m.album) drm.meta_data.album_counts[*m.album] += 1;
    if (m.artist) drm.meta_data.artist_counts[*m.artist] += 1;
    // Copied out first, because m is moved into the map on the next line.
    const std::string name = *m.file_name;
    drm.meta_data.track_map[name] = std::move(m);
}

// An album of two tracks: one tagged at 44100 Hz / 16 bit, one at 96000 Hz / 24 bit.
DynamicRangeMeter two_track_album() {
    DynamicRangeMeter drm;
    drm.dir_name = "/music/Some Album";
    drm.res_list = {track("01 intro.flac", 11, -0.1, -14.0, "0:42"), track("02 song.flac", 12, -1.234, -15.678, "4:07")};
    drm.ovra = 12;
    TrackMetadata a = meta("01 intro.flac");
    a.album = "Album";
    a.artist = "Artist";
    a.title = "Intro";
    // Only the first track has a number, and it differs from its position: the report must show
    // "03 - Intro" from the tag but "02 - Song" from the place in the list.
    a.track_nr = 3;
    a.codec = "flac";
    a.sampling_rate = "44100";
    a.bit = "16";
    a.bitrate = "1411200";
    TrackMetadata b = meta("02 song.flac");
    b.album = "Album";
    b.artist = "Artist";
    b.title = "Song";
    b.codec = "flac";
    b.sampling_rate = "96000";
    b.bit = "24";
    // One more than the other track, so the mean is 1411200.5 bit/s, which the report gives as
    // 1411 kbs.
    b.bitrate = "1411201";
    add_meta(drm, a);
    add_meta(drm, b);
    return drm;
}

// Splits at newlines and keeps empty lines. A final newline adds no extra element, so "a\n\n"
// gives {"a", ""}, and text after the last newline is kept as a line.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::size_t at = 0;
    for (std::size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1) out.push_back(text.substr(at, nl - at));
    if (at < text.size()) out.push_back(text.substr(at));
    return out;
}

bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

}  // namespace

// The whole extended text report, line by line, in the form of the report files.
TEST(WriteDrExtended, TextReportLineByLine) {
    DynamicRangeMeter drm = two_track_album();
    WriteDrExtended w;
    // In compatible mode album and artist share one "Analyzed:" line; the separate lines expected
    // below need it switched off.
    w.set_loudness_war_db_compatible(false);
    TextTable tm;
    const std::string sep = std::string(94, '-') + "\t";
    // Levels are rounded to two decimals, so -1.234 becomes -1.23 and -15.678 becomes -15.68.
    // Rates and bit depths that differ between tracks are listed after "various". The closing
    // empty string means the report ends with a blank line.
    const std::vector<std::string> expected = {
        sep,
        " Album: Album",
        " Artist: Artist",
        sep,
        "DR\tPeak\tRMS\tDuration\tTitle [codec]\t",
        sep,
        " DR11\t -0.10 dB\t -14.00 dB\t0:42\t03 - Intro \t [flac]\t",
        " DR12\t -1.23 dB\t -15.68 dB\t4:07\t02 - Song \t [flac]\t",
        sep,
        " Number of files:    2",
        " Official DR value:  DR12",
        "\t",
        " Sampling rate: \t\t various - ['44100', '96000'] Hz",
        " Average bitrate: \t\t 1411 kbs ",
        " Bits per sample: \t\t various - ['16', '24'] bit",
        "\t",
        get_name_version(),
        std::string(94, '=') + "\t",
        "",
    };
    EXPECT_EQ(lines(w.write_dr(drm, tm)), expected);
}

TEST(WriteDrExtended, CompatibleTitleOnlyForTextTables) {
    DynamicRangeMeter drm = two_track_album();
    {
        WriteDrExtended w;  // compatible by default
        TextTable tm;
        const std::string text = w.write_dr(drm, tm);
        EXPECT_TRUE(has(text, "\n Analyzed: Album /  Artist: Artist\n"));
        EXPECT_FALSE(has(text, " Album: "));
    }
    {
        WriteDrExtended w;
        HtmlTable tm;
        const std::string text = w.write_dr(drm, tm);
        EXPECT_FALSE(has(text, "Analyzed: "));
        EXPECT_TRUE(has(text, " >  Album: Album</th>"));
        EXPECT_TRUE(has(text, " >  Artist: Artist</th>"));
        // The writer started out compatible, so write_dr itself has cleared the flag on meeting a
        // table that is not plain text.
        EXPECT_FALSE(w.get_loudness_war_db_compatible());
    }
    {
        // The tracks still carry their artist, yet the title must lose it: the heading is taken
        // from the counts, not from the track entries.
        drm.meta_data.artist_counts.clear();
        WriteDrExtended w;
        TextTable tm;
        EXPECT_TRUE(has(w.write_dr(drm, tm), "\n Analyzed: Album\n"));
    }
}

TEST(WriteDrExtended, WithoutMetadataFallsBackToNamesAndOneRate) {
    DynamicRangeMeter drm;
    // The trailing slash must not lead to an empty folder name.
    drm.dir_name = "/x/Folder Name/";
    // b.flac gets no metadata entry at all, while a.flac gets one without a title; both rows must
    // show the bare file name.
    drm.res_list = {track("a.flac", 9), track("b.flac", 10)};
    drm.ovra = 10;
    TrackMetadata a = meta("a.flac");  // no title: the file name stands alone
    a.sampling_rate = "48000";
    a.bit = "16";
    add_meta(drm, a);
    WriteDrExtended w;
    TextTable tm;
    const std::string text = w.write_dr(drm, tm);
    EXPECT_TRUE(has(text, "\n Analyzed folder:  Folder Name\n"));
    EXPECT_TRUE(has(text, "\t3:05\ta.flac\t\n"));
    EXPECT_TRUE(has(text, "\t3:05\tb.flac\t\n"));
    EXPECT_TRUE(has(text, "\n Sampling rate: \t\t 48000 Hz\n"));
    EXPECT_TRUE(has(text, "\n Bits per sample: \t\t 16 bit\n"));
    // No track has a bitrate, so the line is left out instead of showing a zero.
    EXPECT_FALSE(has(text, "Average bitrate"));
}

TEST(WriteDrExtended, TrackNumberFallsBackToPositionAndUncountedRowsAreLeftOut) {
    DynamicRangeMeter drm;
    // A value of -10000 marks a track that gets no row. It still counts as a file, which is why
    // the total below is 2, and it still takes up position 1, which makes y.flac number 02.
    drm.res_list = {track("x.flac", -10000), track("y.flac", 8)};
    drm.ovra = 8;
    TrackMetadata y = meta("y.flac");
    y.title = "Why";
    add_meta(drm, y);
    WriteDrExtended w;
    TextTable tm;
    const std::string text = w.write_dr(drm, tm);
    EXPECT_FALSE(has(text, "x.flac"));
    EXPECT_FALSE(has(text, "DR-10000"));
    // The codec is unset as well and is printed as None.
    EXPECT_TRUE(has(text, "\t02 - Why \t [None]\t\n"));
    EXPECT_TRUE(has(text, " Number of files:    2\n"));
}

TEST(WriteDr, BasicReportInEveryFormat) {
    DynamicRangeMeter drm = two_track_album();
    WriteDr w;
    TextTable text;
    const std::vector<std::string> got = lines(w.write_dr(drm, text));
    const std::string sep = std::string(94, '-') + "\t";
    // Unlike the extended report, this one names the folder and the files even though album and
    // titles are known, and its cells start with a space.
    const std::vector<std::string> expected = {
        sep,
        " Analyzed folder:  Some Album",
        sep,
        " DR\tPeak\tRMS\tDuration\tFile name\t",
        sep,
        " DR11\t -0.10 dB\t -14.00 dB\t 0:42\t 01 intro.flac\t",
        " DR12\t -1.23 dB\t -15.68 dB\t 4:07\t 02 song.flac\t",
        sep,
        "Number of files:    2",
        "Official DR value:  DR12",
        "\t",
        get_name_version(),
        std::string(94, '=') + "\t",
        "",
    };
    EXPECT_EQ(got, expected);

    MediaWikiTable wiki;
    const std::string w_text = WriteDr().write_dr(drm, wiki);
    EXPECT_TRUE(has(w_text, "|-\n|| DR11|| -0.10 dB|| -14.00 dB|| 0:42|| 01 intro.flac\n"));
    // The footer spans the five columns DR, Peak, RMS, Duration and File name.
    EXPECT_TRUE(has(w_text, "|-\n!align=\"left\" colspan=\"5\" | Official DR value:  DR12\n"));
    BBcodeTable bb;
    EXPECT_TRUE(has(WriteDr().write_dr(drm, bb), " [td] DR12[/td] [td] -1.23 dB[/td]"));
    HtmlTable html;
    EXPECT_TRUE(has(WriteDr().write_dr(drm, html), "\n<tr>\n <th> DR</th> <th>Peak</th>"));
}

TEST(WriteDr, SilentTrackShowsMinusInfinity) {
    DynamicRangeMeter drm;
    // Digital silence has a level of minus infinity. The row must stay, since DR 0 is an ordinary
    // value here, unlike -10000.
    drm.res_list = {track("s.flac", 0, -std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity())};
    TextTable tm;
    EXPECT_TRUE(has(WriteDr().write_dr(drm, tm), " DR0\t -inf dB\t -inf dB\t"));
}

TEST(WriteQueryResult, ColumnsFollowKeysAndEmptyInputGivesEmptyText) {
    WriteDr w;
    ExtendedTextTable tm;
    EXPECT_EQ(w.write_query_result({}, tm, "T"), "");
    const std::vector<QueryRecord> rows = {
        {{"Title", Cell("Song")}, {"DR", Cell(12)}, {"rms", Cell(-14.5)}},
        {{"Title", Cell("Other one")}, {"DR", Cell(9)}},
    };
    // An empty key list is not the same as none given: it asks for no columns, so the text is
    // empty although there are rows.
    EXPECT_EQ(w.write_query_result(rows, tm, "T", std::vector<std::string>{}), "");
    // The keys set both the choice and the order of columns. The second row has no rms and shows
    // None, doubles get two decimals (-14.5 becomes -14.50), and "Other one" sets the width of the
    // Title column.
    const std::string text = w.write_query_result(rows, tm, "Top", std::vector<std::string>{"DR", "Title", "rms"});
    EXPECT_EQ(text,
              " ========================\n"
              " Top\n"
              " ========================\n"
              "  DR  Title      rms    \n"
              " ========================\n"
              "  12  Song       -14.50 \n"
              "  9   Other one  None   \n");
    // With no key list the columns follow the first record, so Title comes before DR; alphabetical
    // order would reverse them.
    const std::string first_keys = w.write_query_result(rows, tm, "Top");
    EXPECT_TRUE(has(first_keys, "  Title      DR  rms    \n"));
}

TEST(FwriteDr, WritesAppendsPrintsAndReportsOpeningErrors) {
    TempDir dir;
    DynamicRangeMeter drm = two_track_album();
    TextTable tm;
    const std::string file = (dir / "ovra-DR12.txt").string();
    EXPECT_EQ(fwrite_dr(drm, file, tm, true), std::optional<bool>(true));
    const std::string once = testsupport::read_file(file);
    // The text written to disk is also kept in the meter's table_txt.
    EXPECT_EQ(once, drm.table_txt);
    EXPECT_TRUE(has(once, " Analyzed: Album /  Artist: Artist"));  // compatible unless told otherwise
    // The sixth argument asks for appending, so the file must then hold the same report twice.
    EXPECT_EQ(fwrite_dr(drm, file, tm, true, false, true), std::optional<bool>(true));
    EXPECT_EQ(testsupport::read_file(file), once + once);
    // The seventh argument turns compatible mode off, which brings back the separate album line.
    EXPECT_EQ(fwrite_dr(drm, file, tm, true, false, false, false), std::optional<bool>(true));
    EXPECT_TRUE(has(testsupport::read_file(file), " Album: Album\n"));

    // The folder "missing" does not exist, so the file cannot be opened. value_or(true) makes an
    // empty optional fail the check too: only an explicit false passes.
    EXPECT_FALSE(fwrite_dr(drm, (dir / "missing" / "x.txt").string(), tm).value_or(true));
}
