/*
 * Holds the table writers to the exact text they produce. A report is built by opening a table,
 * appending titles, rows and rules, and reading the result with write_table; small_report makes
 * these calls in one fixed order for the text, BBcode, HTML and wiki writers. ExtendedTextTable is
 * driven by hand instead, because its column widths grow with what is added, and the tests look at
 * widths and stored rows as well as text.
 */
#include "redudedid/tables/table.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

using namespace redudedid;

namespace {

// The calls a small report makes, so every writer is driven the same way.
std::string small_report(Table& t) {
    t.new_table();
    t.new_head();
    t.append_separator_line();
    t.add_title("Title");
    t.end_head();
    t.new_tbody();
    t.append_row({"DR", "Peak"}, "h");
    t.append_row({Cell(12.345), Cell(7)});
    t.end_tbody();
    t.new_foot();
    t.append_empty_line();
    t.append_closing_line();
    t.end_foot();
    t.end_table();
    return t.write_table();
}

}  // namespace

TEST(TableFormatters, FloatsTextAndWholeNumbers) {
    struct Case { Cell value; const char* text; };
    // The size without its sign picks the form: two fixed decimals from 1 upwards, an exponent
    // below 1, zero included. So -3.0 gives -3.00 and -0.25 gives -2.50E-01.
    const Case cases[] = {
        {Cell(12.345), "12.35"},   {Cell(0.0123), "1.23E-02"}, {Cell(0.5), "5.00E-01"},
        {Cell(0.0), "0.00E+00"},   {Cell(-3.0), "-3.00"},      {Cell(1.0), "1.00"},
        {Cell(-0.25), "-2.50E-01"}, {Cell(7), "7"},            {Cell(-12), "-12"},
        {Cell("x y"), "x y"},      {Cell(), "None"},
    };
    Table t;
    for (const Case& c : cases) EXPECT_EQ(t.format_element(c.value), c.text);
}

TEST(TableFormatters, CustomFormatterReplacesTheDefault) {
    Table t;
    t.add_formatter(CellKind::Integer, [](const Cell& c) { return "#" + std::to_string(c.integer()); });
    t.append_row({Cell(3), Cell(1.5)});
    // Only the integer formatter is replaced, so 1.5 still gives 1.50; the base class puts nothing
    // between cells, and the two texts run together.
    EXPECT_EQ(t.write_table(), "#31.50");
}

TEST(TableBase, PrefixComesFirstAndEmptyLineHasColumnCountCells) {
    MediaWikiTable t;
    t.init_txt("PRE\n");
    EXPECT_EQ(t.get_init_txt(), "PRE\n");
    t.new_table();
    t.set_col_cnt(3);
    t.append_empty_line();
    EXPECT_EQ(t.write_table(), "PRE\n{| \n|-\n||||||\n");
}

TEST(TextTable, RowsEndWithTabAndRulesAre94Wide) {
    TextTable t;
    t.new_table();
    t.append_row({"DR", "Peak"});
    EXPECT_EQ(t.write_table(), "DR\tPeak\t\n");

    // The same object is used again: new_table must clear the row written above, or it would come
    // before the dashes.
    const std::string text = small_report(t);
    const std::string dashes(94, '-'), equals(94, '=');
    EXPECT_EQ(text, dashes + "\t\nTitle\nDR\tPeak\t\n12.35\t7\t\n\t\n" + equals + "\t\n\n");
}

TEST(BBcodeTable, TitleCarriesColspanWithTwoBlanks) {
    BBcodeTable t;
    t.new_table();
    t.add_title("T");
    EXPECT_EQ(t.write_table(), "[table]\n\n[tr]\n [td  colspan=5] T [/td] \n[/tr]\n");

    const std::string cells12 = " [td]------------[/td]";
    std::string sep = "\n[tr]\n";
    for (int i = 0; i < 5; ++i) sep += cells12;
    sep += "\n[/tr]\n";
    const std::string text = small_report(t);
    // 8 is the length of [table] with its line break; the rule after it is a row of five cells,
    // the count used when none was set.
    EXPECT_EQ(text.substr(0, 8 + sep.size()), "[table]\n" + sep);
    EXPECT_NE(text.find("\n[tr]\n [td]DR[/td] [td]Peak[/td]\n[/tr]\n"), std::string::npos);
    EXPECT_NE(text.find(" [td]============[/td]"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 10), "\n[/table]\n");
    // write_table does not clear what it returns, so the bold marks land behind the finished
    // report and are its last 7 characters.
    t.new_bold();
    t.end_bold();
    EXPECT_EQ(t.write_table().substr(t.write_table().size() - 7), "[b][/b]");
}

TEST(HtmlTable, WholeReportMarkup) {
    HtmlTable t;
    const std::string text = small_report(t);
    // The separator and closing lines leave no trace in HTML, and the type "h" turns td into th.
    // The empty line has five cells although the rows have two.
    EXPECT_EQ(text,
              "<table>\n"
              "\n<thead>\n"
              "\n<tr>\n <th colspan=\"5\" > Title</th>\n</tr>\n"
              "\n</thead>\n"
              "\n<tbody>\n"
              "\n<tr>\n <th>DR</th> <th>Peak</th>\n</tr>\n"
              "\n<tr>\n <td>12.35</td> <td>7</td>\n</tr>\n"
              "\n</tbody>\n"
              "\n<tfoot>\n"
              "\n<tr>\n <td></td> <td></td> <td></td> <td></td> <td></td>\n</tr>\n"
              "\n</tfoot>\n"
              "\n</table>\n");
}

TEST(MediaWikiTable, WholeReportMarkup) {
    MediaWikiTable t;
    t.set_col_cnt(2);
    const std::string text = small_report(t);
    // The count of 2 sets both the colspan and the number of empty cells. Head, body and foot
    // leave no marks, and "h" changes nothing in a row.
    EXPECT_EQ(text,
              "{| \n"
              "|-\n!align=\"left\" colspan=\"2\" | Title\n"
              "|-\n||DR||Peak\n"
              "|-\n||12.35||7\n"
              "|-\n||||\n"
              "|}\n");
}

TEST(ExtendedTextTable, AlignsColumnsAndDrawsRulesOverTheRowLength) {
    ExtendedTextTable t;
    t.set_col_cnt(2);
    t.new_table();
    t.append_separator_line();
    t.append_row({"ab", "cdefg"}, "h");
    t.append_row({"x", "y"});
    t.append_closing_line();
    // 13 is 2 + 5 for the widest cells plus 3 for each column, line break included. The rules have
    // two signs fewer, 11. The first rule is as long as the last although it was added before the
    // rows, so its length is settled only on writing.
    EXPECT_EQ(t.row_length(), 13u);
    EXPECT_EQ(t.write_table(),
              " ===========\n"
              "  ab  cdefg \n"
              "  x   y     \n"
              " ===========\n");
    EXPECT_EQ(t.rows()[1].cell_type, (std::vector<std::string>{"h", "h"}));
    EXPECT_EQ(t.rows()[1].inds, (std::vector<std::size_t>{0, 1}));
}

TEST(ExtendedTextTable, RefusesRowOfWrongWidth) {
    ExtendedTextTable t;
    t.set_col_cnt(3);
    t.new_table();
    try {
        t.append_row({"a", "b"});
        FAIL() << "a row of two cells in a three-column table was accepted";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "_update_col_sz : Row model: Not Allowed ");
    }
}

TEST(ExtendedTextTable, PartsAreStampedOnRows) {
    ExtendedTextTable t;
    t.set_col_cnt(1);
    t.new_table();
    t.new_head();
    t.add_title("t");
    t.end_head();
    // No new_tbody is called: after end_head a row counts as body by itself.
    t.append_row({"b"});
    t.new_foot();
    t.append_empty_line();
    t.end_foot();
    ASSERT_EQ(t.rows().size(), 3u);
    EXPECT_TRUE(t.rows()[0].is_head() && t.rows()[0].is_title());
    EXPECT_TRUE(t.rows()[1].is_body() && t.rows()[1].is_row());
    EXPECT_TRUE(t.rows()[2].is_foot() && t.rows()[2].is_row());
}

// A title grows the columns, from the first and wrapping around, by as much
// as a full row is longer than the title; a title at least as long as a row
// leaves them as they are.
TEST(ExtendedTextTable, TitleGrowsColumnsByTheRowsExcessOverIt) {
    struct Case {
        int cols;
        std::vector<std::string> titles;
        std::vector<std::size_t> widths;
    };
    const Case cases[] = {
        {2, {"x"}, {3, 2}},                // rows of 6: grown by 5
        {2, {"x", "0123456789"}, {4, 2}},  // then rows of 11: grown by 1 more
        {2, {"0123456789"}, {0, 0}},       // longer than a row
        {2, {"012345"}, {0, 0}},           // as long as a row
        {3, {"Top"}, {2, 2, 2}},           // rows of 9: grown by 6
    };
    for (const Case& c : cases) {
        ExtendedTextTable t;
        t.set_col_cnt(c.cols);
        t.new_table();
        for (const auto& title : c.titles) t.add_title(title);
        EXPECT_EQ(t.col_widths(), c.widths) << c.titles.back();
    }

    ExtendedTextTable t;
    t.set_col_cnt(2);
    t.new_table();
    t.add_title("x");
    t.append_separator_line();
    t.append_row({"a", "b"});
    // The title grew the columns by 6 - 1 = 5, to 3 and 2, so a row has 3 + 2 + 6 = 11 characters
    // and the rule 9 signs.
    EXPECT_EQ(t.write_table(), " x\n =========\n  a    b  \n");
}

TEST(ExtendedTextTable, ColumnCountResizesWidthsAndWidthsCountCharacters) {
    ExtendedTextTable t;
    t.set_col_cnt(2);
    t.new_table();
    // In UTF-8 these texts take 6 and 2 bytes, but 5 and 1 characters.
    t.append_row({"Björk", "é"});
    EXPECT_EQ(t.col_widths(), (std::vector<std::size_t>{5, 1}));
    // An added column starts at width 0 while the others keep theirs; a smaller count drops
    // columns from the end.
    t.set_col_cnt(3);
    EXPECT_EQ(t.col_widths(), (std::vector<std::size_t>{5, 1, 0}));
    t.set_col_cnt(1);
    EXPECT_EQ(t.col_widths(), (std::vector<std::size_t>{5}));
}

TEST(ExtendedTextTable, NullValuesUseThePlaceholder) {
    ExtendedTextTable t;
    t.set_col_cnt(2);
    t.new_table();
    // Widths come from the formatted text: 4 for None, 8 for 5.00E-01.
    t.append_row({Cell(), Cell(0.5)});
    EXPECT_EQ(t.write_table(), "  None  5.00E-01 \n");
}
