/*
 * Checks that text a spreadsheet could run as a formula gains a leading apostrophe while plain
 * signed numbers pass unchanged. Building a field applies that step first and CSV quoting second.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/csv_cell.h"

namespace {

struct Case {
    std::string in, out;
};

TEST(CsvCell, FormulaStartsBecomeText) {
    // A sign is spared only when the whole cell reads as a number, so "-1e" and "-1.2.3" gain the
    // apostrophe while "-1.5E-03" does not.
    for (const auto& c : std::vector<Case>{
             {"=HYPERLINK(\"http://x\",\"y\")", "'=HYPERLINK(\"http://x\",\"y\")"},
             {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
             {"-2+3+cmd|' /C calc'!A0", "'-2+3+cmd|' /C calc'!A0"},
             {"@SUM(1+1)", "'@SUM(1+1)"},
             {"\t=1+1", "'\t=1+1"},
             {"\r=1+1", "'\r=1+1"},
             {"-", "'-"},
             {"+", "'+"},
             {"-1e", "'-1e"},
             {"--1", "'--1"},
             {"-1.2.3", "'-1.2.3"},
         })
        EXPECT_EQ(common::csv::neutralised_cell(c.in), c.out) << c.in;
}

TEST(CsvCell, NumbersAndOrdinaryTextStay) {
    for (const std::string in : {"-12", "-0.10", "+3", "-.5", "-1.5E-03", "+2e+10", "12", "NA", "", "Intro",
                                 "a=b", " =1+1", "'quoted", "Canción ñ", "01 - Intro.flac"})
        EXPECT_EQ(common::csv::neutralised_cell(in), in) << in;
}

TEST(CsvCell, FieldsAreNeutralisedThenQuotedWhenNeeded) {
    // "=SUM(A1,A2)" first becomes '=SUM(A1,A2), then its comma calls for quotes around both. The
    // apostrophe alone calls for none, as "=1+1" shows.
    for (const auto& c : std::vector<Case>{
             {"Plain", "Plain"},
             {"", ""},
             {"a,b", "\"a,b\""},
             {"say \"hi\"", "\"say \"\"hi\"\"\""},
             {"two\nlines", "\"two\nlines\""},
             {"=1+1", "'=1+1"},
             {"=SUM(A1,A2)", "\"'=SUM(A1,A2)\""},
             {"\r\n=1", "\"'\r\n=1\""},
             {"-7", "-7"},
         })
        EXPECT_EQ(common::csv::field(c.in), c.out) << c.in;
}

}  // namespace
