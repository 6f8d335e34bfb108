// Reading the DR database's pages and deciding which rows count: the search
// table, detail pages, where links may lead, the album base and search
// texts, the keys that find repeats, the engineer in a comment, and the
// character sets pages come in.
#include <gtest/gtest.h>

#include "lookup/services/dr_database/dr_database_charset.h"
#include "lookup/services/dr_database/dr_database_match.h"
#include "lookup/services/dr_database/dr_database_pages.h"
#include "tests/lookup/fake_services.h"

namespace {

using lookup::PressingEntry;

// Links in the parsed pages are resolved against this address, and they have to stay on it to be
// kept.
const std::string kSite = "https://dr.example.org";

// album | year | dr | dr_min | dr_max | source | url ("-" when absent)
std::string row_text(const PressingEntry& e) {
    // Absent and empty stay apart in the expected text: an absent field shows as "-", an empty one
    // as nothing between the bars.
    auto v = [](const std::optional<std::string>& s) { return s ? *s : std::string("-"); };
    return v(e.album) + "|" + v(e.year) + "|" + v(e.dr) + "|" + v(e.dr_min) + "|" + v(e.dr_max) + "|" +
           v(e.source) + "|" + v(e.url);
}

struct SearchPageCase {
    const char* name;
    std::string html;
    std::vector<std::string> rows;  // row_text of each row read
};

void PrintTo(const SearchPageCase& c, std::ostream* os) { *os << c.name; }

// A plain TEST below uses the same suite name. The two do not clash, because the parameterised
// tests are registered under the instance prefix, as Table/SearchPage.
class SearchPage : public ::testing::TestWithParam<SearchPageCase> {};

TEST_P(SearchPage, ReadsTheRowsItShould) {
    std::vector<std::string> got;
    // Rows are collected in page order and compared as a whole list, so a missing, extra or
    // misplaced row fails the case.
    for (const auto& e : lookup::parse_search_page(GetParam().html, kSite)) got.push_back(row_text(e));
    EXPECT_EQ(got, GetParam().rows);
}

const std::string kTbody = "<table><tbody>";
const std::string kEnd = "</tbody></table>";

// A row needs eight cells. Numbered from one, the second gives the album and its link, the third
// the year, the fourth to sixth the value, minimum and maximum, and the eighth the source; the
// first and seventh are not used. So cells A, X, 1, 2, 3, 4, 5, 6 read as X|1|2|3|4|6|-, and the
// link in the first cell is lost. Values such as 2001, 12, 10, 14 and CD that a case does not give
// are the fake page's defaults. A badge in the value cell wins over the text around it: "DR" with
// a badge of 14 gives 14.
INSTANTIATE_TEST_SUITE_P(
    Table, SearchPage,
    ::testing::Values(
        SearchPageCase{"EightCellsWithALink",
                       fakes::dr_search_page({{"Blue Hours (Japan)", "/album/view/7", "1999", "13", "11", "15", "SACD"}}),
                       {"Blue Hours (Japan)|1999|13|11|15|SACD|https://dr.example.org/album/view/7"}},
        SearchPageCase{"SevenCellsAreIgnored",
                       fakes::dr_search_page({{"Blue Hours", "/album/view/7", "1999", "13", "11", "15", "CD", 7},
                                              {"Blue Hours", "", "2001"}}),
                       {"Blue Hours|2001|12|10|14|CD|-"}},
        SearchPageCase{"ALinkWithoutAlbumViewIsNoLink",
                       fakes::dr_search_page({{"Blue Hours", "/artist/view/3"}}), {"Blue Hours|2001|12|10|14|CD|-"}},
        SearchPageCase{"LinkOutsideTheSecondCellIsIgnored",
                       kTbody + "<tr><td><a href='/album/view/1'>A</a></td><td>X</td><td>1</td><td>2</td><td>3</td>"
                                "<td>4</td><td>5</td><td>6</td></tr>" + kEnd,
                       {"X|1|2|3|4|6|-"}},
        SearchPageCase{"HeadingRowsOutsideTbodyAreNotRead",
                       "<table><tr><td>a</td><td>b</td><td>c</td><td>d</td><td>e</td><td>f</td><td>g</td><td>h</td>"
                       "</tr></table>",
                       {}},
        SearchPageCase{"EveryTbodyIsRead",
                       fakes::dr_search_page({{"One"}}) + fakes::dr_search_page({{"Two"}}),
                       {"One|2001|12|10|14|CD|-", "Two|2001|12|10|14|CD|-"}},
        SearchPageCase{"NotATable", "<html><body><p>No results for <b>this</b> search.</p><div>12</div></body>", {}},
        SearchPageCase{"NotEvenHtml", "{\"rows\": [1, 2, 3]}", {}},
        SearchPageCase{"Empty", "", {}},
        SearchPageCase{"UnclosedCellsAndRows",
                       kTbody + "<tr><td>A<td><a href=/album/view/1>Blue Hours</a><td>1999<td><span class=badge-dr>12"
                                "<td>10<td>14<td>x<td>CD"
                                "<tr><td>A<td>Night Songs<td>2003<td>9<td>8<td>11<td>x<td>Vinyl",
                       {"Blue Hours|1999|12|10|14|CD|https://dr.example.org/album/view/1",
                        "Night Songs|2003|9|8|11|Vinyl|-"}},
        SearchPageCase{"TitleAndNoteJoinWithoutASeparator",
                       kTbody + "<tr><td></td><td><a href='/album/view/2'>Blue Hours</a> <small>(2011 Remaster)</small>"
                                "</td><td> 2011 </td><td>DR <span class='badge badge-dr'> 14 </span></td><td>12</td>"
                                "<td>16</td><td></td><td>CD</td></tr>" + kEnd,
                       {"Blue Hours(2011 Remaster)|2011|14|12|16|CD|https://dr.example.org/album/view/2"}},
        SearchPageCase{"CharacterReferencesAreDecoded",
                       fakes::dr_search_page({{"Rock &amp; Roll &#8211; Caf&eacute;"}}),
                       {"Rock & Roll – Café|2001|12|10|14|CD|-"}},
        SearchPageCase{"NestedUnclosedSpansDoNotExhaustTheStack",
                       kTbody + "<tr><td>A</td><td>Deep" + [] {
                           std::string s;
                           // Half a million open elements inside one another would overflow the
                           // call stack of a reader that recurses once per level. The row has two
                           // cells and so yields nothing; the point is that the parse returns at
                           // all.
                           for (int i = 0; i < 500000; ++i) s += "<span>";
                           return s;
                       }() + "</td></tr>" + kEnd,
                       {}}));

// Cells and rows are left unclosed on purpose, so each new tag has to end the one before it. If
// they nested instead, the depth would grow with the page.
TEST(SearchPage, AHundredThousandRows) {
    std::string html = "<table><tbody>";
    for (int i = 0; i < 100000; ++i)
        html += "<tr><td>A<td><a href=/album/view/" + std::to_string(i) +
                ">Blue Hours</a><td>1999<td><span class=badge-dr>12</span><td>10<td>14<td><td>CD";
    const auto rows = lookup::parse_search_page(html, kSite);
    // Has to stop the test on a wrong count, as back() on an empty list is undefined. The last
    // row's own number in the link then shows that the rows were not mixed up.
    ASSERT_EQ(rows.size(), 100000u);
    EXPECT_EQ(rows.back().url, kSite + "/album/view/99999");
}

struct LinkCase {
    const char* href;
    // Absent means that the link is refused, in which case a row is kept without one.
    std::optional<std::string> url;
};

// The quotes make the empty link and those with outer spaces visible in a failure message.
void PrintTo(const LinkCase& c, std::ostream* os) { *os << '"' << c.href << '"'; }

class AlbumLink : public ::testing::TestWithParam<LinkCase> {};

TEST_P(AlbumLink, StaysOnTheSite) { EXPECT_EQ(lookup::album_link_url(kSite, GetParam().href), GetParam().url); }

// Scheme, host and port must all equal the site's, with the host compared without case and a
// missing port read as the scheme's default: 443 passes for https, 8443 does not. Spaces at the
// ends and tabs or line breaks inside are removed first, so "12\n3" becomes 123 and
// "java\tscript:" is seen as a scheme. What stands before "@" is user information, which makes
// elsewhere.example the host there. Several refused links do contain "/album/view/", so that text
// alone is not enough. An accepted absolute link keeps its own spelling.
INSTANTIATE_TEST_SUITE_P(
    Table, AlbumLink,
    ::testing::Values(
        LinkCase{"/album/view/123", "https://dr.example.org/album/view/123"},
        LinkCase{"album/view/123", "https://dr.example.org/album/view/123"},
        LinkCase{"  /album/view/12\n3 ", "https://dr.example.org/album/view/123"},
        LinkCase{"https://dr.example.org/album/view/1", "https://dr.example.org/album/view/1"},
        LinkCase{"HTTPS://DR.Example.ORG/album/view/1", "HTTPS://DR.Example.ORG/album/view/1"},
        LinkCase{"https://dr.example.org:443/album/view/1", "https://dr.example.org:443/album/view/1"},
        LinkCase{"//dr.example.org/album/view/1", "https://dr.example.org/album/view/1"},
        LinkCase{"http://dr.example.org/album/view/1", std::nullopt},
        LinkCase{"https://dr.example.org:8443/album/view/1", std::nullopt},
        LinkCase{"https://elsewhere.example/album/view/1", std::nullopt},
        LinkCase{"https://dr.example.org.elsewhere.example/album/view/1", std::nullopt},
        LinkCase{"https://dr.example.org@elsewhere.example/album/view/1", std::nullopt},
        LinkCase{"https://dr.example.org\\@elsewhere.example/album/view/1", std::nullopt},
        LinkCase{"//elsewhere.example/album/view/1", std::nullopt},
        LinkCase{"javascript:alert(1)//album/view/", std::nullopt},
        LinkCase{"java\tscript:alert(1)//album/view/", std::nullopt},
        LinkCase{"file:///etc/album/view/x", std::nullopt},
        LinkCase{"ftp://dr.example.org/album/view/1", std::nullopt},
        LinkCase{"", std::nullopt}));

TEST(AlbumLink, TheSiteMayCarryAPortAndATrailingSlash) {
    // The site's trailing slash and the link's leading one must not add up to two.
    EXPECT_EQ(lookup::album_link_url("http://127.0.0.1:8005/", "/album/view/9"), "http://127.0.0.1:8005/album/view/9");
    EXPECT_EQ(lookup::album_link_url("http://127.0.0.1:8005", "http://127.0.0.1:8005/album/view/9"),
              "http://127.0.0.1:8005/album/view/9");
    // The same host on another port is another site.
    EXPECT_EQ(lookup::album_link_url("http://127.0.0.1:8005", "http://127.0.0.1:8006/album/view/9"), std::nullopt);
    // With a site that is no URL there is nothing to resolve against, so even a relative link is
    // refused.
    EXPECT_EQ(lookup::album_link_url("not a url", "/album/view/9"), std::nullopt);
}

TEST(DetailPage, HeadingsAndTheirData) {
    // The heading stays in force until the next one, across rows. "Label" is thus set three times:
    // to "Sony" by the first table, to "Later" by the second, and to "orphan" by a row that has no
    // heading of its own.
    const auto record = lookup::parse_detail_page(
        fakes::dr_detail_page({{"Label", " Sony "}, {"Country", "Japan"}, {"Catalog number", "SICP-1"},
                               {"Comment", "Mastered by <b>Jane</b> Doe."}, {"", "no heading"}}) +
        "<table><tr><th>Label</th><td>Later</td></tr><tr><td>orphan</td></tr></table>");
    // A later data cell under the same heading wins, also one in a row of its own.
    EXPECT_EQ(record.at("Label"), "orphan");
    EXPECT_EQ(record.at("Country"), "Japan");
    EXPECT_EQ(record.at("Catalog number"), "SICP-1");
    // Each piece of text is trimmed and then joined without a separator, so the spaces around
    // inline tags are lost: "Mastered by ", "Jane" and " Doe." run together.
    EXPECT_EQ(record.at("Comment"), "Mastered byJaneDoe.");
    // Data under an empty heading is dropped, not stored under an empty key.
    EXPECT_EQ(record.count(""), 0u);
    // A page without a table gives an empty result, which is not treated as an error.
    EXPECT_TRUE(lookup::parse_detail_page("<p>moved</p>").empty());
    // A new cell or row ends the open one, so "US" does not run into the label's text.
    const auto unclosed = lookup::parse_detail_page("<table><tr><th>Label<td>Sony<tr><th>Country<td>US");
    EXPECT_EQ(unclosed.at("Label"), "Sony");
    EXPECT_EQ(unclosed.at("Country"), "US");
}

// The base is the form in which two titles are compared; the variants are the texts to search for,
// from the full title to the shortest.
struct AlbumCase {
    const char* album;
    const char* base;
    std::vector<std::string> variants;
};

void PrintTo(const AlbumCase& c, std::ostream* os) { *os << c.album; }

class AlbumBase : public ::testing::TestWithParam<AlbumCase> {};

TEST_P(AlbumBase, BaseAndSearchTexts) {
    EXPECT_EQ(lookup::_album_base(GetParam().album), GetParam().base);
    EXPECT_EQ(lookup::dr_search_variants(GetParam().album), GetParam().variants);
}

// For the base, bracketed parts and the guest credit are cut, the rest is lower-cased and
// everything but ASCII letters goes, spaces and accented letters included: "Café Blue [SACD]"
// becomes "cafblue", and a title in Japanese becomes empty. The variants keep case and accents.
// The first is the title as given, the next drops the brackets, the last drops the credit as well.
// The length limit belongs to the credit cut alone: "Abc (Live)" still gives "Abc", while "Abc
// feat. X" does not.
INSTANTIATE_TEST_SUITE_P(
    Table, AlbumBase,
    ::testing::Values(
        AlbumCase{"Name (Deluxe Edition) feat. Someone", "name",
                  {"Name (Deluxe Edition) feat. Someone", "Name feat. Someone", "Name"}},
        AlbumCase{"Café Blue [SACD]", "cafblue", {"Café Blue [SACD]", "Café Blue"}},
        AlbumCase{"Abc (Live)", "abc", {"Abc (Live)", "Abc"}},
        AlbumCase{"Abc feat. X", "abc", {"Abc feat. X"}},  // "Abc" is not longer than 3 characters
        AlbumCase{"Duets with Friends", "duets", {"Duets with Friends", "Duets"}},
        AlbumCase{"Ébène FEATURING Jo", "bne", {"Ébène FEATURING Jo", "Ébène"}},  // 5 characters, 7 bytes
        AlbumCase{"ブルー・アワーズ", "", {"ブルー・アワーズ"}},
        AlbumCase{"Blue   Hours [2011] (Remaster)", "bluehours", {"Blue   Hours [2011] (Remaster)", "Blue   Hours"}}));

TEST(SameAlbum, NeedsANonEmptyTarget) {
    PressingEntry row;
    row.album = "Blue Hours (Japan, SRCS-1)";
    // The row's title is reduced to its base first, so its note in brackets does not matter. The
    // bases must then be equal in full: "bluehour" is a mere prefix and fails.
    EXPECT_TRUE(lookup::_is_same_album("bluehours", row));
    EXPECT_FALSE(lookup::_is_same_album("bluehour", row));
    row.album = "ブルー";
    // This title has an empty base, equal to the empty target. Were that a match, all titles
    // without ASCII letters would count as one album.
    EXPECT_FALSE(lookup::_is_same_album("", row));
    row.album.reset();
    EXPECT_FALSE(lookup::_is_same_album("", row));
}

// Sets just the fields that the keys are made of; the minimum and maximum stay absent.
PressingEntry entry(std::optional<std::string> album, std::optional<std::string> year, std::optional<std::string> dr,
                    std::optional<std::string> source, std::optional<std::string> url = std::nullopt) {
    PressingEntry e;
    e.album = std::move(album);
    e.year = std::move(year);
    e.dr = std::move(dr);
    e.source = std::move(source);
    e.url = std::move(url);
    return e;
}

TEST(Keys, SearchRowsByUrlElseAlbumYearAndDr) {
    // A link identifies a row by itself, so album, year and value play no part in the key when
    // there is one.
    EXPECT_EQ(lookup::dr_search_key(entry("A", "1999", "12", "CD", "https://x/album/view/1")), "https://x/album/view/1");
    EXPECT_EQ(lookup::dr_search_key(entry("A", "1999", "12", "CD")), "A-1999-12");
    // The source is not in this key: without links, the CD row and the vinyl row of one album with
    // equal year and value count as repeats.
    EXPECT_EQ(lookup::dr_search_key(entry("A", "1999", "12", "Vinyl")), "A-1999-12");
}

TEST(Keys, ComparisonsByDrYearAndNoteOrSource) {
    EXPECT_EQ(lookup::dr_comparison_key(entry("A (Japan)", "1999", "12", "CD")), "12-1999-Japan");
    // The note in brackets takes precedence over the source, so these two rows share a key
    // although one is a CD and the other vinyl.
    EXPECT_EQ(lookup::dr_comparison_key(entry("A (Japan)", "1999", "12", "Vinyl")), "12-1999-Japan");
    // The note is trimmed but keeps its case, which shows that "SACD" comes from the title and not
    // from the source "sacd".
    EXPECT_EQ(lookup::dr_comparison_key(entry("A [ SACD ]", "1999", "12", "sacd")), "12-1999-SACD");
    // Without a note the source takes its place, which keeps the pressings of different media
    // apart.
    EXPECT_EQ(lookup::dr_comparison_key(entry("A", "1999", "12", "Vinyl")), "12-1999-Vinyl");
    // A missing value or year becomes "?", and a missing note and source leave the end empty, so a
    // row with nothing to go on still gets a key, shared with others like it.
    EXPECT_EQ(lookup::dr_comparison_key(entry("A", std::nullopt, std::nullopt, std::nullopt)), "?-?-");
}

struct EngineerCase {
    const char* comment;
    std::optional<std::string> engineer;
};

void PrintTo(const EngineerCase& c, std::ostream* os) { *os << c.comment; }

class Engineer : public ::testing::TestWithParam<EngineerCase> {};

TEST_P(Engineer, FoundInTheComment) { EXPECT_EQ(lookup::engineer_in_comment(GetParam().comment), GetParam().engineer); }

// The name may follow the credit word or stand before "remaster", where a leading year is left
// out. It ends at a comma, a full stop or the word "at", and it may hold a hyphen or be written in
// lower case.
INSTANTIATE_TEST_SUITE_P(Table, Engineer,
                         ::testing::Values(EngineerCase{"Mastered by Jane Doe at Some Studio.", "Jane Doe"},
                                           EngineerCase{"mastering: ruvuv vezozar, gold disc", "ruvuv vezozar"},
                                           EngineerCase{"2011 John Smith remaster", "John Smith"},
                                           EngineerCase{"Remix by Mark-Paul Jones", "Mark-Paul Jones"},
                                           EngineerCase{"Mixed by Al Schmitt, 1999", "Al Schmitt"},
                                           EngineerCase{"Mixed by: Al Schmitt.", std::nullopt},  // "by" or ":", not both
                                           EngineerCase{"Original pressing, no notes", std::nullopt},
                                           EngineerCase{"", std::nullopt}));

struct CharsetCase {
    const char* name;
    // Raw bytes as a server would send them, often not valid UTF-8; the last field is what they
    // must become.
    std::string body;
    std::string content_type;
    std::string utf8;
};

void PrintTo(const CharsetCase& c, std::ostream* os) { *os << c.name; }

class Charset : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(Charset, BodiesBecomeUtf8) {
    EXPECT_EQ(lookup::body_as_utf8(GetParam().body, GetParam().content_type), GetParam().utf8);
}

// A declared set decides, from the header or else from a meta tag. With none, valid UTF-8 is kept
// and anything else is read as windows-1252, which also serves for unknown names and for Latin-1:
// 0x96 becomes a dash, not a control character. The undefined byte 0x81 becomes U+0081, written C2
// 81. Text declared as UTF-8 passes unchanged, even with a stray 0xFF. In the shift_jis case each
// bad byte turns into its own U+FFFD, written EF BF BD, and the conversion goes on to the "b".
INSTANTIATE_TEST_SUITE_P(
    Table, Charset,
    ::testing::Values(
        CharsetCase{"Latin1", "Caf\xE9 Bl\xFC", "text/html; charset=ISO-8859-1", "Café Blü"},
        CharsetCase{"Latin1Quoted", "Caf\xE9", "text/html;charset=\"latin1\"", "Café"},
        CharsetCase{"Windows1252", "\x93Sony\x92s\x94 \x80 5", "text/html; charset=windows-1252", "“Sony’s” € 5"},
        CharsetCase{"Latin1ReadAsBrowsersDo", "\x96", "text/html; charset=iso-8859-1", "–"},
        CharsetCase{"UndefinedWindows1252Byte", "a\x81z", "text/html; charset=cp1252", "a\xC2\x81z"},
        CharsetCase{"UndeclaredLatin1", "Caf\xE9", "text/html", "Café"},
        CharsetCase{"UndeclaredUtf8StaysAsItIs", "Café", "text/html", "Café"},
        CharsetCase{"NoContentTypeAtAll", "Caf\xE9", "", "Café"},
        CharsetCase{"DeclaredInAMeta", "<meta charset=\"iso-8859-1\">Caf\xE9", "text/html", "<meta charset=\"iso-8859-1\">Café"},
        CharsetCase{"DeclaredInAnHttpEquivMeta",
                    "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">\x93",
                    "text/html", "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=windows-1252\">“"},
        CharsetCase{"DeclaredUtf8IsKept", "Caf\xC3\xA9 \xFF", "text/html; charset=UTF-8", "Caf\xC3\xA9 \xFF"},
        CharsetCase{"OtherSetsThroughIconv", "\xF0\xD2\xC9\xD7\xC5\xD4", "text/html; charset=KOI8-R", "Привет"},
        CharsetCase{"BadBytesOfAnotherSetDoNotStopIt", "a\x82\xFF" "b", "text/html; charset=shift_jis", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        CharsetCase{"UnknownSetReadsAsWindows1252", "Caf\xE9", "text/html; charset=x-no-such-set", "Café"}));

TEST(Charset, Latin1PageKeepsItsAccentsThroughTheParser) {
    // The literal is split after \xE9 because a hex escape takes all hex digits that follow, and
    // "b" is one.
    const std::string latin1 = fakes::dr_search_page({{"Caf\xE9 Blue (D\xE9" "but)", "/album/view/1"}});
    // The conversion has to come before the parse, which expects UTF-8; the second half of this
    // test shows what the same bytes give without it.
    const auto rows = lookup::parse_search_page(lookup::body_as_utf8(latin1, "text/html; charset=ISO-8859-1"), kSite);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].album, "Café Blue (Début)");
    // Bytes that are not UTF-8 never stop the parse.
    const auto raw = lookup::parse_search_page(latin1, kSite);
    ASSERT_EQ(raw.size(), 1u);
    // Each byte that does not fit is replaced by U+FFFD on its own, and the letters around it
    // survive. The accents are lost, but the row is still found.
    EXPECT_EQ(raw[0].album, "Caf\xEF\xBF\xBD Blue (D\xEF\xBF\xBD" "but)");
}

TEST(Charset, ValidUtf8) {
    EXPECT_TRUE(lookup::is_valid_utf8("plain ascii"));
    // Covers sequences of one to four bytes: plain letters, é, the Japanese characters and the
    // clef.
    EXPECT_TRUE(lookup::is_valid_utf8("Café ブルー 𝄞"));
    EXPECT_FALSE(lookup::is_valid_utf8("Caf\xE9"));
    EXPECT_FALSE(lookup::is_valid_utf8("\xC3"));          // cut off
    EXPECT_FALSE(lookup::is_valid_utf8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(lookup::is_valid_utf8("\xED\xA0\x80"));  // a surrogate
    // The parameter's name is matched without case, spaces around "=" and the quotes are removed,
    // and the value comes back in lower case, so callers can compare it directly.
    EXPECT_EQ(lookup::charset_of_content_type("text/html; Charset = \"UTF-8\" ; x=1"), "utf-8");
    // The word inside a media type is not a parameter. An empty result means that no set was
    // declared.
    EXPECT_EQ(lookup::charset_of_content_type("text/x-charset-y"), "");
}

}  // namespace
