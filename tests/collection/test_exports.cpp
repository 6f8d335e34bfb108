// The exports and the terminal report with hostile outside text: a CSV
// cell that a spreadsheet would run stays text, the HTML page escapes every
// outside text, JSON keeps it as it is, the terminal gets no control
// characters; the summary line counts in Spanish.
#include <gtest/gtest.h>

#include <sstream>

#include "collection/collection.h"
#include "collection/exports/terminal_report.h"
#include "collection/verdict/album_verdict.h"

namespace {

using namespace collection;

// Builds the one album that the export and report tests share, with a different trap in each text
// field. The track carries copies of the album's tags, and judge_album runs last because the
// verdict and flags come from the finished tracks.
AlbumRow hostile_album() {
    AlbumRow a;
    a.folder = "/música/<img src=x onerror=alert(1)>\n\"quoted\"";
    a.artist = "=HYPERLINK(\"http://x\")";
    a.album = "Álbum \x1b[31mrojo\x1b[0m";
    a.year = "1999";
    TrackRow t;
    t.artist = a.artist;  // the album's tags come from its tracks
    t.album = a.album;
    t.year = a.year;
    t.path = a.folder + "/01 @SUM(A1).flac";
    t.title = "-cmd|' /C calc'!A0";
    t.dr = 9;
    // Two decimals on purpose: the CSV test expects this as -10.0, which shows both the rounding
    // and that a negative number gets no apostrophe.
    t.lufs = -10.04;
    t.true_peak = -0.3;
    t.provenance = lookup::Provenance{24, 24, 22000, 44100, std::nullopt, "upsampled", 90};
    t.sample_rate = 96000;
    // Both tracks start out equal, so the second keeps the "upsampled" provenance even after it
    // gets an error and loses its DR. The terminal test relies on this: it expects "1 de 2
    // pistas", the failed track left out of the count.
    a.tracks = {t, t};
    a.tracks[1].path = a.folder + "/02.flac";
    a.tracks[1].error = std::string("No se puede leer <b>");
    a.tracks[1].dr.reset();
    judge_album(a);
    return a;
}

TEST(CollectionExports, CsvNeutralisesFormulas) {
    std::ostringstream out;
    write_csv(out, {hostile_album()});
    const std::string csv = out.str();
    // The apostrophe makes a spreadsheet take the cell as text. The cell holds quotes, so it is
    // also wrapped in quotes and its own are doubled.
    EXPECT_NE(csv.find("\"'=HYPERLINK(\"\"http://x\"\")\""), std::string::npos) << csv;
    EXPECT_NE(csv.find("'-cmd|' /C calc'!A0"), std::string::npos);
    EXPECT_EQ(csv.find(",=") , std::string::npos);
    EXPECT_EQ(csv.find(",-cmd"), std::string::npos);
    EXPECT_NE(csv.find(",-10.0,"), std::string::npos);  // numbers stay numbers
    // The header, and one row per track (the quoted folder holds a line break).
    EXPECT_EQ(csv.rfind("folder,artist,album,", 0), 0u);
}

TEST(CollectionExports, HtmlEscapesEveryOutsideText) {
    std::ostringstream out;
    write_html(out, {hostile_album()});
    const std::string html = out.str();
    EXPECT_EQ(html.find("<img"), std::string::npos);
    EXPECT_NE(html.find("&lt;img src=x onerror=alert(1)&gt;"), std::string::npos);
    // The page also keeps the folder in a data-folder attribute, which a raw quote would end
    // early.
    EXPECT_EQ(html.find("\"quoted\""), std::string::npos);
    // This tag comes from the second track's error message.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    // Self-contained: nothing is fetched from elsewhere.
    for (const char* outside : {"src=\"http", "href=\"http", "<link", "@import", "url("})
        EXPECT_EQ(html.find(outside), std::string::npos) << outside;
}

TEST(CollectionExports, JsonKeepsTextAsItIs) {
    std::ostringstream out;
    // The folder holds a line break, so reading exactly two lines back also proves that JSON
    // escapes it and each album stays on one line.
    write_json_lines(out, {hostile_album(), hostile_album()});
    std::istringstream lines(out.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        const auto j = nlohmann::json::parse(line);
        EXPECT_EQ(j["folder"], hostile_album().folder);
        EXPECT_EQ(j["artist"], "=HYPERLINK(\"http://x\")");
        EXPECT_EQ(j["verdict"], "upsampled");
        EXPECT_EQ(j["flags"], nlohmann::json::array({"upsampled", "error"}));
        // The keys must be there even when the album has no value for them, as with release here.
        for (const char* key : {"year", "album_dr", "lufs", "true_peak", "reviewed", "release", "other_pressings"})
            EXPECT_TRUE(j.contains(key)) << key;
        // Stops the test here if a track is missing, since indexing a const JSON array past its
        // end is undefined.
        ASSERT_EQ(j["tracks"].size(), 2u);
        EXPECT_EQ(j["tracks"][0]["provenance"]["verdict"], "upsampled");
        EXPECT_EQ(j["tracks"][1]["error"], "No se puede leer <b>");
        for (const char* key : {"path", "dr", "peak_db", "rms_db", "lufs", "lra", "true_peak"})
            EXPECT_TRUE(j["tracks"][0].contains(key)) << key;
    }
    EXPECT_EQ(count, 2);
    // Bytes that are not UTF-8 cannot travel in JSON: they become U+FFFD.
    AlbumRow bad;
    bad.folder = "/a/\xff\xfe";
    std::ostringstream written;
    write_json_lines(written, {bad});
    // Each of the two bad bytes gets its own U+FFFD, written EF BF BD in UTF-8.
    EXPECT_EQ(nlohmann::json::parse(written.str())["folder"], "/a/\xef\xbf\xbd\xef\xbf\xbd");
}

TEST(CollectionExports, TerminalReportAndSummary) {
    std::ostringstream out;
    write_attention(out, {hostile_album()});
    const std::string text = out.str();
    EXPECT_EQ(text.find('\x1b'), std::string::npos);
    // The line break shows as a backslash and an n, while the markup stays as it is, being
    // harmless in a terminal.
    EXPECT_NE(text.find("<img src=x onerror=alert(1)>\\n"), std::string::npos) << text;
    EXPECT_NE(text.find("1 de 2 pistas: posible upsampling"), std::string::npos) << text;

    struct Case {
        long long n;
        const char* text;
    };
    for (const Case& c : {Case{0, "0"}, Case{999, "999"}, Case{2013, "2.013"}, Case{1234567, "1.234.567"}})
        EXPECT_EQ(spanish_count(c.n), c.text);
    std::vector<AlbumRow> albums(2013);
    // Flags are set by hand, without judge_album: indexes 0 to 40 give 41 suspicious albums, 41 to
    // 57 give 17 better pressings and 58 to 60 give 3 errors.
    for (int i = 0; i < 41; ++i) albums[i].flags = {"upsampled"};
    for (int i = 41; i < 58; ++i) albums[i].flags = {"better_pressing"};
    for (int i = 58; i < 61; ++i) albums[i].flags = {"error"};
    albums[61].flags = {"lossy"};
    // Were it counted, the line would say 42 sospechosos; the album still belongs to the 2.013.
    albums[61].reviewed = true;  // reviewed: no longer counted
    EXPECT_EQ(summary_line(albums), "2.013 álbumes, 41 sospechosos, 17 con una edición mejor conocida, 3 errores");
    EXPECT_EQ(summary_line({AlbumRow{}}), "1 álbum, 0 sospechosos, 0 con una edición mejor conocida, 0 errores");
}

TEST(CollectionVerdict, BetterPressingNeedsTwoMoreDr) {
    auto pressing = [](const char* dr, const char* label) {
        lookup::PressingEntry p;
        p.dr = dr;
        p.label = label;
        p.catno = "CAT-1";
        p.year = "1987";
        return p;
    };
    const std::vector<lookup::PressingEntry> others{pressing("9", "A"), pressing("10", "B"), pressing("12", "C"),
                                                    pressing("NA", "D")};
    // From DR 9 a pressing needs at least 11, so B at 10 falls short and C at 12 is named. "NA" is
    // no number and never wins.
    EXPECT_EQ(better_pressing(others, 9)->label, "C");
    // Exactly two more is enough: 12 against 10. From 11, the gain of one is not.
    EXPECT_EQ(better_pressing(others, 10)->label, "C");
    EXPECT_FALSE(better_pressing(others, 11).has_value());
    EXPECT_FALSE(better_pressing(others, std::nullopt).has_value());

    AlbumRow a;
    TrackRow t;
    // With DR 8 both B (10) and C (12) qualify, so this case shows that the highest is chosen, not
    // the first found.
    t.dr = 8;
    t.provenance = lookup::Provenance{};
    // A genuine verdict adds no flag of its own, which leaves better_pressing alone in the list.
    t.provenance->verdict = "genuine";
    a.tracks = {t};
    a.other_pressings = others;
    judge_album(a);
    EXPECT_EQ(a.flags, std::vector<std::string>{"better_pressing"});
    ASSERT_TRUE(a.better_pressing);
    EXPECT_EQ(a.better_pressing->label, "C");
    EXPECT_NE(a.evidence.back().find("C CAT-1 (1987), DR12 frente a DR8"), std::string::npos) << a.evidence.back();

    // The album DR as the meter's reports compute it: halves to even.
    std::vector<TrackRow> tracks(2);
    tracks[0].dr = 10;
    tracks[1].dr = 11;
    // The mean 10.5 goes to 10, where rounding halves up would give 11. Below, 11.5 goes to 12,
    // where cutting off the fraction would give 11.
    EXPECT_EQ(album_dr(tracks), 10);
    tracks[0].dr = 11;
    tracks[1].dr = 12;
    EXPECT_EQ(album_dr(tracks), 12);
}

}  // namespace
