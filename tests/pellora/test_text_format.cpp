// Number and line formatting of the window, and the HTML safety helpers.
#include <gtest/gtest.h>

#include "pellora/report/dr_deviation.h"
#include "pellora/look/palette.h"
#include "pellora/look/text_format.h"

using namespace pellora;

// Both edges of the bands are checked: green from 14, accent from 10 to 13, yellow from 7 to 9,
// red below that, negative values included.
TEST(Palette, DrColourBands) {
    struct Case { int dr; const char* colour; };
    // The first element spells out its type so that the type of the list can be deduced; the other
    // braces then convert to it. The loops below rely on the same form.
    for (Case c : {Case{14, GREEN}, {20, GREEN}, {13, ACCENT}, {10, ACCENT}, {9, YELLOW}, {7, YELLOW},
                   {6, RED}, {0, RED}, {-3, RED}})
        EXPECT_STREQ(dr_color(c.dr), c.colour) << c.dr;
}

// The lower limits are inclusive: 90 is green, 70 accent, 50 yellow, and 49 is already red.
TEST(Palette, ConfidenceBands) {
    struct Case { int value; const char* colour; };
    for (Case c : {Case{99, GREEN}, {90, GREEN}, {89, ACCENT}, {70, ACCENT}, {69, YELLOW}, {50, YELLOW},
                   {49, RED}, {0, RED}})
        EXPECT_STREQ(confidence_color(c.value), c.colour) << c.value;
}

TEST(Palette, PeakColours) {
    // A missing peak gives a null pointer, not an empty string, so a caller must test for it
    // before using the colour.
    EXPECT_EQ(peak_color(std::nullopt), nullptr);
    struct Case { double peak; const char* colour; };
    // Higher peaks are worse: anything above -1.0 is red, -1.0 itself is yellow, and from -3.0
    // downwards it is green.
    for (Case c : {Case{0.0, RED}, {-0.9, RED}, {-1.0, YELLOW}, {-2.9, YELLOW}, {-3.0, GREEN}, {-20.0, GREEN}})
        EXPECT_STREQ(peak_color(c.peak), c.colour) << c.peak;
}

TEST(Numbers, SignedOneDecimalRoundsHalfToEven) {
    struct Case { double value; const char* text; };
    // The sign is that of the value before rounding, so -0.04 becomes "-0.0" while zero gets a
    // plus. 0.25 and 0.75 are exact in binary and therefore real ties, which go to the even digits
    // 2 and 8.
    for (Case c : {Case{0.0, "+0.0"}, {-0.3, "-0.3"}, {-14.2, "-14.2"}, {-0.04, "-0.0"}, {0.25, "+0.2"},
                   {0.75, "+0.8"}, {-1.05, "-1.1"} /* -1.05 is -1.0500000000000000444 */, {3.0, "+3.0"}})
        EXPECT_EQ(signed_fixed(c.value, 1), c.text) << c.value;
}

TEST(Numbers, WholeRoundingHalfToEven) {
    // Rounding halves away from zero would give 3 here and 13 for 12.5; ties go to the even
    // neighbour instead.
    EXPECT_EQ(fixed(2.5, 0), "2");
    EXPECT_EQ(fixed(9.5, 0), "10");
    EXPECT_EQ(fixed(12.5, 0), "12");
    EXPECT_EQ(fixed(-3.5, 0), "-4");
    EXPECT_EQ(round_even(12.5), 12);
    EXPECT_EQ(round_even(11.5), 12);
    EXPECT_EQ(round_even(10.4), 10);
}

TEST(Numbers, ParseIntAcceptsOnlyWholeNumbers) {
    EXPECT_EQ(parse_int("12"), 12);
    EXPECT_EQ(parse_int(" 7 "), 7);
    EXPECT_EQ(parse_int("-3"), -3);
    // The whole text must be a number: spaces around it are accepted, but spaces alone, a lone
    // minus sign or anything after the digits give no value.
    for (const char* bad : {"", "NA", "?", "12a", "1.5", "-", " "}) EXPECT_FALSE(parse_int(bad)) << bad;
    // `is_digits` is stricter than `parse_int`: it refuses a sign as well as the empty string.
    EXPECT_TRUE(is_digits("2011"));
    EXPECT_FALSE(is_digits("-1"));
    EXPECT_FALSE(is_digits(""));
}

TEST(Lines, FileLine) {
    struct Case { const char* path; std::uintmax_t size; const char* text; };
    // The size is divided by 1,048,576, so 35,913,728 bytes are exactly 34.25 and a true tie. The
    // type is the extension in upper case without its dot.
    for (Case c : {Case{"/music/a.flac", 35913728, "FLAC  ·  34.2 MB"},  // 34.25 MB: half goes to even
                   {"/music/b.DSF", 1048576, "DSF  ·  1.0 MB"},
                   {"/music/c.flac", 0, "FLAC  ·  0.0 MB"},
                   {"/music/d.dff", 36438016, "DFF  ·  34.8 MB"}})  // 34.75 -> 34.8
        EXPECT_EQ(file_line(c.path, c.size), c.text) << c.path;
}

TEST(Lines, SampleRateLine) {
    struct Case { RateFacts facts; const char* text; };
    // Parts without a value are left out together with their separator, and a rate of 0 counts as
    // missing. Two channels read "Stereo" and other counts "n ch". The dash appears only when no
    // part is left.
    const Case cases[] = {
        {{std::nullopt, 44100, 16, 2}, "44,100 Hz  ·  16-bit  ·  Stereo"},
        {{"DSD128", std::nullopt, 1, 2}, "DSD128  ·  1-bit  ·  Stereo"},
        {{std::nullopt, 96000, 24, 1}, "96,000 Hz  ·  24-bit  ·  1 ch"},
        {{std::nullopt, 192000, std::nullopt, 6}, "192,000 Hz  ·  6 ch"},
        {{std::nullopt, 0, 24, std::nullopt}, "24-bit"},
        {{}, "—"},
        {{std::nullopt, 0, std::nullopt, std::nullopt}, "—"},
        {{std::nullopt, 2822400, std::nullopt, std::nullopt}, "2,822,400 Hz"},
    };
    for (const auto& c : cases) EXPECT_EQ(sample_rate_line(c.facts), c.text);
}

TEST(Lines, LabelLine) {
    EXPECT_EQ(label_line("Label", "CAT-1"), "Label  ·  CAT-1");
    EXPECT_EQ(label_line("", "CAT-1"), "CAT-1");
    EXPECT_EQ(label_line("Label", ""), "Label");
    EXPECT_EQ(label_line("", ""), "—");
}

TEST(Html, EscapesMarkup) {
    // The ampersands that the replacements bring in are not escaped a second time, so the order of
    // the replacements matters.
    EXPECT_EQ(html_escape("<b>A & B</b> \"q\" 'x'"), "&lt;b&gt;A &amp; B&lt;/b&gt; &quot;q&quot; &#39;x&#39;");
}

TEST(Html, OnlyHttpAddressesBecomeLinks) {
    EXPECT_EQ(safe_link("https://example.org/album/view/1"), "https://example.org/album/view/1");
    // The scheme is matched without regard to case, but the address comes back unchanged.
    EXPECT_EQ(safe_link("HTTP://example.org/"), "HTTP://example.org/");
    // An http scheme alone is not enough: a missing host, a space or a trailing line break also
    // refuses the address.
    for (const char* bad : {"", "javascript:alert(1)", "file:///etc/passwd", "ftp://x/", "https://",
                            "//example.org/x", "https://a b/", "https://x/\n"})
        EXPECT_FALSE(safe_link(bad)) << bad;
    EXPECT_EQ(url_host("https://dr.loudness-war.info"), "dr.loudness-war.info");
    // The port stays with the host; the path and the query go.
    EXPECT_EQ(url_host("http://127.0.0.1:8080/x?y"), "127.0.0.1:8080");
}

TEST(Paths, StemAndExtension) {
    // The extension comes back in lower case. A dot in a folder name does not start one, nor does
    // the leading dot of a name such as ".flac".
    EXPECT_EQ(extension_of("/a/b.FLAC"), ".flac");
    EXPECT_EQ(extension_of("/a.dir/b"), "");
    EXPECT_EQ(extension_of(".flac"), "");
    EXPECT_EQ(stem_of("01 - A - B.flac"), "01 - A - B");
    EXPECT_EQ(stem_of("Track"), "Track");
}

// The deviation line: the file against the mean of the other pressings.
TEST(DrDeviation, Bands) {
    struct Case {
        long long dr;
        std::vector<std::optional<std::string>> others;
        std::optional<std::string> head;  // nothing: hidden
        std::string tail;
    };
    // Entries that are not numbers are left out of the mean. In the first case 10 and 9 give 9.5,
    // and 12 - 9.5 = 2.5 rounds to the even 2, as 9.5 rounds to 10. A difference of 1.5 stays
    // hidden, one of exactly 2 is shown, in both directions.
    const Case cases[] = {
        {12, {"10", "?", "9"}, "▲ +2", "  vs media DR10"},  // mean 9.5, diff 2.5
        {11, {"12", "13"}, std::nullopt, ""},                // diff -1.5
        {8, {"11", "12"}, "▼ -4", "  vs media DR12"},        // diff -3.5, mean 11.5
        {10, {std::nullopt, "NA", "?"}, std::nullopt, ""},    // nothing numeric
        {10, {}, std::nullopt, ""},
        {14, {"12"}, "▲ +2", "  vs media DR12"},
        {10, {"12"}, "▼ -2", "  vs media DR12"},
    };
    for (const auto& c : cases) {
        auto html = dr_deviation_html(c.dr, c.others);
        // Stops the test when only one side has a value, since the lines below read both.
        ASSERT_EQ(html.has_value(), c.head.has_value()) << c.dr;
        if (!html) continue;
        // The angle brackets pin the whole text of an element, so a longer number or lost leading
        // spaces would not match.
        EXPECT_NE(html->find(">" + *c.head + "<"), std::string::npos) << *html;
        EXPECT_NE(html->find(">" + c.tail + "<"), std::string::npos) << *html;
        EXPECT_NE(html->find(c.head->rfind("▲", 0) == 0 ? GREEN : RED), std::string::npos);
    }
}
