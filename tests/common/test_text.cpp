/*
 * Pins down the string helpers with small input and output pairs: trimming, case handling,
 * splitting, number formatting and escaping for HTML and URLs. The tests share no state and can
 * run in any order. Several contrast a Unicode-aware helper with its ASCII-only or differently
 * configured counterpart on similar input.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/text.h"

namespace {

namespace text = common::text;

// Input and expected output, shared by the table-driven tests for trim and percent_encode.
struct Case {
    std::string in, out;
};

TEST(Trim, UnicodeSpacesAtBothEndsOnly) {
    for (const auto& c : std::vector<Case>{{"  a b  ", "a b"},
                                           {"\t\r\nx\v\f", "x"},
                                           {"\u00A0\u3000Été\u2009", "Été"},
                                           {"a\u00A0b", "a\u00A0b"},
                                           {" \u2028 ", ""},
                                           {"", ""}}) {
        EXPECT_EQ(text::trim(c.in), c.out) << c.in;
    }
}

TEST(Trim, AsciiTrimLeavesUnicodeSpaces) {
    // Vertical tab and form feed count as ASCII blanks here, while the no-break space in the next
    // check has to survive.
    EXPECT_EQ(text::trim_ascii(" \t x \r\n\v\f"), "x");
    EXPECT_EQ(text::trim_ascii("\u00A0x\u00A0"), "\u00A0x\u00A0");
    EXPECT_EQ(text::trim_ascii("   "), "");
}

TEST(Case, AsciiHelpersTouchOnlyAsciiLetters) {
    // É and À keep their case because only A to Z are mapped; the bytes of a multi-byte letter
    // pass through unchanged.
    EXPECT_EQ(text::lower_ascii("FLAC Été ÀB"), "flac Été Àb");
    EXPECT_EQ(text::upper_ascii("dsf é"), "DSF é");
    EXPECT_TRUE(text::contains_ignoring_case("МЕЛОДИЯ Records", "мелодия"));
    EXPECT_TRUE(text::contains_ignoring_case("Blue Note", "NOTE"));
    // The needle is one letter longer than the word in the text, so a match on the shared
    // beginning is not enough.
    EXPECT_FALSE(text::contains_ignoring_case("Blue Note", "notes"));
    EXPECT_TRUE(text::equal_ignoring_case("Été", "éTÉ"));
    EXPECT_FALSE(text::contains_ignoring_case("\xff\xfe broken", "\\E(")); // not UTF-8, pattern text stays literal
}

TEST(Split, SeparatorsAndBlanks) {
    // An empty field between two separators is kept here, whereas split_blanks below drops empty
    // pieces, merges runs of blanks and treats the no-break space as a blank.
    EXPECT_EQ(text::split_any("a,b;;c", ",;"), (std::vector<std::string>{"a", "b", "", "c"}));
    EXPECT_EQ(text::split_blanks(" a\u00A0 b\tc "), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(text::first_chars("2001-05-02", 4), "2001");
    // A text shorter than the requested count comes back whole.
    EXPECT_EQ(text::first_chars("99", 4), "99");
}

TEST(FormatNumber, PrintfRoundingOfTheExactValue) {
    // Hides the outer Case within this test, since the input here is a format and a double.
    struct Case {
        const char* format;
        double value;
        const char* text;
    };
    // Ties occur only where binary holds the value exactly: 0.25 and 2.5 do, and both round to the
    // even digit, giving 0.2 and 2.
    const Case cases[] = {
        {"%.1f", 0.25, "0.2"},   // an exact half goes to the even digit
        {"%.1f", 0.35, "0.3"},   // 0.35 is a little under its decimal
        {"%+.1f", 2.0, "+2.0"},
        {"%.0f", 2.5, "2"},
        {"%.2E", 0.00123, "1.23E-03"},
        {"%g", 1e21, "1e+21"},
    };
    for (const Case& c : cases) EXPECT_EQ(common::text::format_number(c.format, c.value), c.text) << c.format;
}

TEST(HtmlEscape, QuotesOnlyWhenAsked) {
    EXPECT_EQ(text::html_escape("<b>A & B</b> \"q\" 'x'"), "&lt;b&gt;A &amp; B&lt;/b&gt; \"q\" 'x'");
    // The same characters that passed unchanged above become entities once quote escaping is
    // requested.
    EXPECT_EQ(text::html_escape("\"q\" 'x' &", text::Quotes::escape), "&quot;q&quot; &#39;x&#39; &amp;");
}

TEST(PercentEncode, QueryValuesAndPathSegments) {
    // Encoding works byte by byte, so é, two bytes in UTF-8, yields two escapes. A literal plus
    // must become %2B, because a bare plus already stands for a blank in this mode.
    for (const auto& c : std::vector<Case>{{"a b", "a+b"},
                                           {"x+y", "x%2By"},
                                           {"é", "%C3%A9"},
                                           {"k=v&w", "k%3Dv%26w"},
                                           {"-._~AZaz09", "-._~AZaz09"},
                                           {"artist:\"A\"", "artist%3A%22A%22"},
                                           {"", ""}}) {
        EXPECT_EQ(text::percent_encode(c.in, text::Blank::plus), c.out) << c.in;
    }
    // The slash is escaped so the value stays a single path segment; dots are unreserved and
    // remain.
    EXPECT_EQ(text::percent_encode("a b/../c", text::Blank::percent), "a%20b%2F..%2Fc");
}

}  // namespace
