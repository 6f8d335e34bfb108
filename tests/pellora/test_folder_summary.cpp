// Folder DR summary: track names, table and the consistency sentences.
#include <gtest/gtest.h>

#include "common/csv_cell.h"
#include "pellora/folder_summary/folder_export.h"
#include "pellora/folder_summary/folder_summary.h"
#include "pellora/look/palette.h"

using namespace pellora;

namespace {
// Names the rows T1, T2 and so on by position, so that an expected sentence can point at a track.
// The file name stays empty because the summary tests do not look at it.
std::vector<FolderRow> rows_of(std::vector<const char*> drs) {
    std::vector<FolderRow> rows;
    int i = 1;
    for (const char* dr : drs) rows.push_back({"T" + std::to_string(i++), dr, ""});
    return rows;
}
}  // namespace

TEST(TrackName, Cleaning) {
    struct Case { const char* file; const char* name; };
    // A leading number goes, even a year as in 2001, and of the parts split by " - " the last one
    // stays. "1-02 Song" loses only its first number, "01" stays because nothing else would be
    // left, and "Song.v2" shows that only the last extension is cut.
    for (Case c : {Case{"01 - Artist - Title.flac", "Title"}, {"03. Song.flac", "Song"}, {"Track.flac", "Track"},
                   {"1-02 Song.dsf", "02 Song"}, {"12 Intro - Reprise.flac", "Reprise"},
                   {"2001 A Space.flac", "A Space"}, {"01.flac", "01"}, {"x.FLAC", "x"},
                   {"Band - Song.v2.dff", "Song.v2"}})
        EXPECT_EQ(clean_track_name(c.file), c.name) << c.file;
}

TEST(FolderTable, RowsNumberedColouredAndEscaped) {
    std::vector<FolderRow> rows = {{"<b>x</b>", "12", ""}, {"B", "NA", ""}};
    // Fills up to twelve rows, so the numbering is checked with both a padded 01 and a natural
    // two-digit 12.
    for (int i = 3; i <= 12; ++i) rows.push_back({"T", "7", ""});
    std::string h = folder_table_html(rows);
    EXPECT_NE(h.find(">01<"), std::string::npos);
    EXPECT_NE(h.find(">12<"), std::string::npos);
    EXPECT_NE(h.find("&lt;b&gt;x&lt;/b&gt;"), std::string::npos);
    // The escaped form being present is not enough; the raw tag must also be absent.
    EXPECT_EQ(h.find("<b>x"), std::string::npos);
    // The colour depends on the value: 12 takes ACCENT, 7 takes YELLOW and an unmeasured NA takes
    // MUTED.
    EXPECT_NE(h.find(std::string("color:") + ACCENT + "; font-weight:bold;\">DR12<"), std::string::npos);
    EXPECT_NE(h.find(std::string("color:") + MUTED + "; font-weight:bold;\">DRNA<"), std::string::npos);
    EXPECT_NE(h.find(std::string("color:") + YELLOW + "; font-weight:bold;\">DR7<"), std::string::npos);
    for (const char* head : {">#<", ">Track<", ">DR<"}) EXPECT_NE(h.find(head), std::string::npos);
}

TEST(FolderSummary, Sentences) {
    struct Case { std::vector<const char*> drs; const char* line; const char* sentence; };
    // The spread between highest and lowest picks the sentence. Spreads of 0 to 2 read as
    // consistent, 3 and 4 as moderate, and 6 and 9 as atypical. Within a sentence, tracks are
    // named by their distance from the unrounded mean: 10 to 13 has mean 11.5 and nobody further
    // than 1.5 away, so no name appears.
    const Case cases[] = {
        {{"12", "12", "13"}, "  (rango DR12–DR13, 3 tracks)",
         "Álbum muy consistente: todas las pistas mantienen un nivel dinámico homogéneo, sin outliers."},
        {{"10", "11", "12", "13"}, "  (rango DR10–DR13, 4 tracks)",
         "Variación moderada entre pistas, con varios picos dinámicos destacados."},
        {{"8", "11", "11", "12"}, "  (rango DR8–DR12, 4 tracks)", "Variación moderada entre pistas. Destacan: T1."},
        {{"5", "11", "11", "11", "14"}, "  (rango DR5–DR14, 5 tracks)",
         "Se detectan pistas con comportamiento dinámico atípico respecto al resto: picos altos en T5; caídas en T1."},
        {{"5", "6", "10", "11"}, "  (rango DR5–DR11, 4 tracks)",  // avg 8: nobody 3 away... 5 is
         "Se detectan pistas con comportamiento dinámico atípico respecto al resto: picos altos en T4; caídas en T1."},
        {{"4", "7", "9", "10"}, "  (rango DR4–DR10, 4 tracks)",  // avg 7.5: 4 is 3.5 below, 10 only 2.5 above
         "Se detectan pistas con comportamiento dinámico atípico respecto al resto: caídas en T1."},
        {{"10", "NA", "12"}, "  (rango DR10–DR12, 2 tracks)",
         "Álbum muy consistente: todas las pistas mantienen un nivel dinámico homogéneo, sin outliers."},
        {{"9"}, "  (rango DR9–DR9, 1 tracks)",
         "Álbum muy consistente: todas las pistas mantienen un nivel dinámico homogéneo, sin outliers."},
    };
    for (const auto& c : cases) {
        auto s = folder_summary(rows_of(c.drs));
        // The result is empty when nothing was measured, so it must be checked before it is
        // dereferenced.
        ASSERT_TRUE(s);
        EXPECT_NE(s->first_line_html.find(c.line), std::string::npos) << s->first_line_html;
        EXPECT_EQ(s->sentence, c.sentence);
    }
}

TEST(FolderSummary, MeanRoundsHalfToEvenAndTakesItsColour) {
    // The two halves together pin the rounding: rounding up would turn 12.5 into 13, and cutting
    // off would turn 13.5 into 13.
    auto s = folder_summary(rows_of({"12", "13"}));  // 12.5 -> 12, ACCENT
    ASSERT_TRUE(s);
    EXPECT_NE(s->first_line_html.find(std::string("color:") + ACCENT + ";\">DR promedio: 12<"), std::string::npos);
    s = folder_summary(rows_of({"13", "14"}));  // 13.5 -> 14, GREEN
    EXPECT_NE(s->first_line_html.find(std::string("color:") + GREEN + ";\">DR promedio: 14<"), std::string::npos);
}

TEST(FolderSummary, OutliersListedAtMostThreeAndParts2) {
    // Spread 4 with four outliers: only three are named.
    auto s = folder_summary(rows_of({"8", "8", "12", "12", "8"}));
    ASSERT_TRUE(s);  // avg 9.6: the 12s are 2.4 above, the 8s 1.6 below
    EXPECT_EQ(s->sentence, "Variación moderada entre pistas. Destacan: T3, T4.");
    // A distance of exactly 2 is enough to be named, so all eight tracks qualify and the list
    // stops after the first three in row order.
    s = folder_summary(rows_of({"8", "8", "8", "8", "12", "12", "12", "12"}));  // every track 2 from 10
    EXPECT_EQ(s->sentence, "Variación moderada entre pistas. Destacan: T1, T2, T3.");
    // The 16s lie 5 above the mean and the 8s 3 below, so all eight are atypical. Here each side
    // names only its first two.
    s = folder_summary(rows_of({"16", "16", "16", "8", "8", "8", "8", "8"}));  // avg 11, spread 8
    EXPECT_EQ(s->sentence,
              "Se detectan pistas con comportamiento dinámico atípico respecto al resto: picos altos en T1, T2; "
              "caídas en T4, T5.");
}

TEST(FolderSummary, NothingMeasuredGivesNoSummary) {
    // Without a single figure there is no mean and no range, so the result is empty rather than a
    // summary of zero.
    EXPECT_FALSE(folder_summary(rows_of({"NA", "NA"})));
    EXPECT_FALSE(folder_summary({}));
}

TEST(FolderSummary, SentenceIsEscapedInLabel) {
    FolderRow r{"<script>", "16", ""};
    // The mean is 13 and the spread 4. The 16 lies 3 above and is named, while the 12s lie only 1
    // below, so the markup name is the one in the sentence.
    auto s = folder_summary({r, {"a", "12", ""}, {"b", "12", ""}, {"c", "12", ""}});
    ASSERT_TRUE(s);
    std::string h = folder_summary_html(*s);
    EXPECT_EQ(h.find("<script>"), std::string::npos);
    // The name is escaped exactly once; a second pass would show &amp;lt; instead.
    EXPECT_NE(h.find("Destacan: &lt;script&gt;."), std::string::npos);
}

TEST(FolderExport, CsvFieldsAreQuotedOnlyWhenNeeded) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A comma, a quote, a line feed or a lone carriage return forces quoting, and a quote inside
    // is doubled. Empty and accented text stays bare.
    for (const Case& c : {Case{"Plain", "Plain"}, Case{"", ""}, Case{"a,b", "\"a,b\""}, Case{"say \"hi\"", "\"say \"\"hi\"\"\""},
                          Case{"two\nlines", "\"two\nlines\""}, Case{"cr\r", "\"cr\r\""}, Case{"Canción ñ", "Canción ñ"}})
        EXPECT_EQ(common::csv::field(c.in), c.out) << c.in;
}

// Names that a spreadsheet would run as formulas are written as text; the
// DR figures stay figures. In the text export a line break or an escape
// sequence in a name is a blank, so the table keeps its rows.
TEST(FolderExport, NamesFromFilesCannotRunOrBreakRows) {
    // The names and files begin with the characters that can start a formula, =, +, - and @, and
    // with a tab.
    const std::vector<pellora::FolderRow> rows = {{"=HYPERLINK(\"http://x\",\"y\")", "12", "=HYPERLINK.flac"},
                                                  {"+cmd|' /C calc'!A0", "NA", "@SUM(1).dsf"},
                                                  {"-2+3", "9", "\tTab.flac"}};
    // The apostrophe becomes part of the value, inside the quotes where there are any. The second
    // name has neither comma nor double quote, so it gets the apostrophe but no quotes. The DR
    // column gets none.
    EXPECT_EQ(pellora::folder_csv(rows),
              "#,Track,File,DR\r\n"
              "1,\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",'=HYPERLINK.flac,12\r\n"
              "2,'+cmd|' /C calc'!A0,'@SUM(1).dsf,NA\r\n"
              "3,'-2+3,'\tTab.flac,9\r\n");
    const std::string text = pellora::folder_text("Dir\x1b]0;x\x07", {{"Two\nlines", "12", ""}, {"Esc\x1b[2J", "13", ""}});
    EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
    // Each control character becomes one blank, so the escape and the bell leave a blank each and
    // the printable rest stays.
    EXPECT_NE(text.find("Resumen dinámico del álbum: Dir ]0;x \n"), std::string::npos) << text;
    EXPECT_NE(text.find("01  Two lines  DR12\n"), std::string::npos) << text;
    // Padding counts the cleaned name: "Esc [2J" has 7 characters and "Two lines" has 9, so two
    // blanks of padding and two of gap follow.
    EXPECT_NE(text.find("02  Esc [2J    DR13\n"), std::string::npos) << text;
}

TEST(FolderExport, CsvHasAHeaderAndOneRowPerTrack) {
    const std::vector<pellora::FolderRow> rows = {{"Intro", "8", "01 - Intro.flac"}, {"B, side", "NA", "02 - B, side.dsf"}};
    // The file column comes before the DR, although a FolderRow holds the DR before the file.
    EXPECT_EQ(pellora::folder_csv(rows), "#,Track,File,DR\r\n1,Intro,01 - Intro.flac,8\r\n2,\"B, side\",\"02 - B, side.dsf\",NA\r\n");
    // No rows still give the header, so the result is a valid table.
    EXPECT_EQ(pellora::folder_csv({}), "#,Track,File,DR\r\n");
}

TEST(FolderExport, TextAlignsColumnsAndEndsWithTheSummary) {
    // "Canción" has 7 characters but 8 bytes in UTF-8. The width must count characters, or the DR
    // column of that row would move one place to the left.
    const std::vector<pellora::FolderRow> rows = {{"Canción", "12", ""}, {"Larga pista", "13", ""}, {"Nada", "NA", ""}};
    EXPECT_EQ(pellora::folder_text("Álbum", rows),
              "Resumen dinámico del álbum: Álbum\n\n"
              "#   Track        DR\n"
              "01  Canción      DR12\n"
              "02  Larga pista  DR13\n"
              "03  Nada         DRNA\n"
              "\n"
              "DR promedio: 12  (rango DR12–DR13, 2 tracks)\n"
              "Álbum muy consistente: todas las pistas mantienen un nivel dinámico homogéneo, sin outliers.\n");
    // Nothing measured: the table alone.
    EXPECT_EQ(pellora::folder_text("X", {{"Nada", "NA", ""}}), "Resumen dinámico del álbum: X\n\n#   Track  DR\n01  Nada   DRNA\n");
}
