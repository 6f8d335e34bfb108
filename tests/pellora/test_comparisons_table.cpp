// The pressing comparisons table: medium cleaning, order, columns, sentence
// and the escaping of everything that comes from the DR database's pages.
#include <gtest/gtest.h>

#include "pellora/report/comparisons_table.h"
#include "pellora/look/palette.h"

using namespace pellora;

namespace {

// Pass nullopt for an unknown DR. The album has no bracketed part, so the medium cell stays plain
// "CD", and the empty year and address keep a test's HTML free of values it did not ask for.
PressingView pressing(std::optional<std::string> dr, std::string year = "", std::string url = "") {
    PressingView p;
    p.dr = std::move(dr);
    p.year = std::move(year);
    p.source = "CD";
    p.album = "Album";
    p.url = std::move(url);
    return p;
}

// Sets the DR alone; a test that needs a year, country or label adds it afterwards, so optional
// columns stay away by default.
CurrentPressing current(std::string dr) {
    CurrentPressing c;
    c.dr = std::move(dr);
    return c;
}

// A miss is reported here but does not stop the test. It returns npos, the largest size_t, so a
// later "less than" check may still pass; the test has failed by then anyway.
size_t pos(const std::string& hay, const std::string& needle) {
    size_t at = hay.find(needle);
    EXPECT_NE(at, std::string::npos) << needle;
    return at;
}

}  // namespace

TEST(CleanMedium, Cases) {
    struct Case { const char* source; const char* album; const char* medium; };
    // Details come from round brackets in the album title, split at commas and semicolons, and are
    // appended to the source. Countries go, in either letter case: "usa remaster" leaves
    // "remaster". Codes of letters joined to digits go too, so "MFSL UDCD790" leaves "MFSL", while
    // the spaced number "0946 3 82468 2 4" stays. Square brackets add nothing, empty pieces are
    // skipped, and an empty source leaves no leading comma.
    const Case cases[] = {
        {"CD", "Blue Hours (2009 Remaster, EU, 0946 3 82468 2 4)", "CD, 2009 Remaster, 0946 3 82468 2 4"},
        {"CD", "Night Songs (Japan, SRCS9104)", "CD"},
        {"SACD", "Night Songs [SACD]", "SACD"},
        {"Vinyl", "River Lights (2xLP, 45 RPM)", "Vinyl, 2xLP, 45 RPM"},
        {"CD", "X (usa remaster)", "CD, remaster"},
        {"CD", "X (MFSL UDCD790)", "CD, MFSL"},
        {"CD", "Plain Album", "CD"},
        {"", "X (Remaster)", "Remaster"},
        {"", "X", ""},
        {"CD", "X (Germany; ; Gold)", "CD, Gold"},
        {"CD", "X (·  Gold ·)", "CD, Gold"},
    };
    for (const auto& c : cases) EXPECT_EQ(_clean_medium(c.source, c.album), c.medium) << c.album;
}

TEST(ComparisonsSentence, Bands) {
    struct Case { const char* mine; std::vector<const char*> others; const char* sentence; };
    // The wording depends on the gap to the mean: -4 is significantly below, -2.5 below, 0
    // consistent, +2.5 above and +4 excellent. A gap of +1 falls between two bands and gives no
    // sentence. The mean is rounded for display with halves going to the even number, so 12.5 and
    // 11.5 both read DR12. A DR that is not a number, on either side, leaves nothing to compare.
    const Case cases[] = {
        {"8", {"12", "13", "11"},
         "Esta edición (DR8) queda significativamente por debajo de la media (DR12) de los pressings "
         "documentados — masterización con alta compresión."},
        {"12", {"12", "11", "13"},
         "Rango dinámico consistente con la media (DR12) de los pressings documentados."},
        {"13", {"12"}, nullptr},
        {"10", {"12", "13"}, "DR por debajo de la media (DR12) — posible remasterización más comprimida."},
        {"16", {"12"}, "Excelente preservación dinámica — DR16 frente a una media de DR12."},
        {"14", {"12", "11"}, "Por encima de la media (DR12) — esta edición conserva más dinámica que la mayoría."},
        {"NA", {"12"}, nullptr},
        {"12", {"?", "NA"}, nullptr},
        {"12", {}, nullptr},
    };
    for (const auto& c : cases) {
        std::vector<PressingView> others;
        for (const char* dr : c.others) others.push_back(pressing(std::string(dr)));
        // The result is an optional, and an empty one means no sentence, so it is tested before
        // being read.
        auto s = comparisons_sentence(c.mine, others);
        if (c.sentence) {
            ASSERT_TRUE(s) << c.mine;
            EXPECT_EQ(*s, c.sentence);
        } else {
            EXPECT_FALSE(s) << c.mine << " " << s.value_or("");
        }
    }
}

TEST(ComparisonsTable, SortsByDrThenYearUnknownLast) {
    // Expected order: DR 12 from 2011, DR 12 from 1999, DR 10 from 2001, then the unknown one. The
    // last has the newest year, 2020, which shows that a missing DR outweighs the year.
    std::vector<PressingView> list = {pressing("10", "2001"), pressing("12", "1999"), pressing("12", "2011"),
                                      pressing(std::nullopt, "2020")};
    // Without a current pressing the table still appears, as long as there are others to list.
    auto content = build_comparisons(list, std::nullopt, "https://db.example");
    ASSERT_TRUE(content.visible);
    const auto& h = content.list_html;
    size_t a = pos(h, ">2011<"), b = pos(h, ">1999<"), c = pos(h, ">2001<"), d = pos(h, "DR?<");
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
    EXPECT_LT(c, d);
}

TEST(ComparisonsTable, OptionalColumnsOnlyWithValues) {
    auto bare = build_comparisons({pressing("12")}, current("11"), "https://db.example");
    for (const char* title : {">Año<", ">Medio<", ">DR<"}) EXPECT_NE(bare.list_html.find(title), std::string::npos);
    for (const char* title : {">Sello<", ">País<", ">Mastering<"})
        EXPECT_EQ(bare.list_html.find(title), std::string::npos) << title;

    // One value in one row is enough to bring in a column, whether it comes from the database or
    // from the current pressing: here the engineer is set on the former and the country on the
    // latter. Nobody has a label, so Sello stays out.
    auto p = pressing("12");
    p.engineer = "Bob";
    auto c = current("11");
    c.country = "JP";
    auto rich = build_comparisons({p}, c, "https://db.example");
    EXPECT_EQ(rich.list_html.find(">Sello<"), std::string::npos);
    EXPECT_NE(rich.list_html.find(">País<"), std::string::npos);
    EXPECT_NE(rich.list_html.find(">Mastering<"), std::string::npos);
}

TEST(ComparisonsTable, CurrentRowFirstWithNaInMuted) {
    // "NA" still gets a row of its own, unlike an empty DR, which hides the panel when there are
    // no others.
    auto c = current("NA");
    c.year = "2011";
    c.media = "CD";
    c.catno = "CAT-1";
    auto content = build_comparisons({pressing("12", "1999")}, c, "https://db.example");
    const auto& h = content.list_html;
    size_t actual = pos(h, " (actual)");
    EXPECT_LT(actual, pos(h, ">1999<"));
    EXPECT_NE(h.find(ROW_CURRENT), std::string::npos);
    // The colour and the value are matched as one string, so the muted colour is tied to this very
    // cell and not just present somewhere in the table.
    EXPECT_NE(h.find(std::string("color:") + MUTED + "; font-weight:bold;\">DRNA<"), std::string::npos);
    EXPECT_NE(h.find(">CD, CAT-1<"), std::string::npos);
    EXPECT_EQ(h.find("font-style:italic; border-top"), std::string::npos) << "no sentence for NA";
}

TEST(ComparisonsTable, CurrentAloneWhenDatabaseFoundNothing) {
    // With no others there is no mean, but the current DR is still shown, in the accent colour
    // used for a measured value.
    auto content = build_comparisons({}, current("12"), "https://db.example");
    EXPECT_TRUE(content.visible);
    EXPECT_NE(content.list_html.find(std::string("color:") + ACCENT + "; font-weight:bold;\">DR12<"),
              std::string::npos);
    EXPECT_NE(content.header_html.find("Otros pressings — "), std::string::npos);
    EXPECT_NE(content.header_html.find(">db.example</a>"), std::string::npos);
}

TEST(ComparisonsTable, EmptyHidesPanel) {
    EXPECT_FALSE(build_comparisons({}, std::nullopt, "https://db.example").visible);
    // An empty DR counts as having no current pressing to show, the same as nullopt above.
    EXPECT_FALSE(build_comparisons({}, current(""), "https://db.example").visible);
}

TEST(ComparisonsTable, OtherRowsAlternateStartingEven) {
    // The current row has its own background and takes no part in the alternation, so the three
    // others run even, odd, even.
    auto content = build_comparisons({pressing("12"), pressing("11"), pressing("10")}, current("9"),
                                     "https://db.example");
    const auto& h = content.list_html;
    size_t even1 = pos(h, std::string("bgcolor=\"") + ROW_EVEN);
    size_t odd = pos(h, std::string("bgcolor=\"") + ROW_ODD);
    // Searching from the odd row finds the second even one; from the start it would find the first
    // again.
    size_t even2 = h.find(std::string("bgcolor=\"") + ROW_EVEN, odd);
    EXPECT_LT(pos(h, ROW_CURRENT), even1);
    EXPECT_LT(even1, odd);
    EXPECT_NE(even2, std::string::npos);
}

// Texts read from the database's pages must not bring markup or links of
// other schemes into the label.
TEST(ComparisonsTable, EscapesOutsideTextAndRefusesOtherSchemes) {
    // Markup is placed in each text that reaches a cell. The album's sits in round brackets
    // because that part ends up in the medium column.
    PressingView evil = pressing("12", "<b>1999</b>", "javascript:alert(1)");
    evil.label = "<a href=\"file:///etc/passwd\">x</a>";
    evil.album = "X (<img src=x>)";
    evil.engineer = "A & B";
    // An https address is kept as a link, so here the quote inside it has to be escaped instead of
    // the address being dropped.
    PressingView good = pressing("11", "2001", "https://db.example/album/view/7\"onmouseover=\"x");
    auto c = current("12");
    c.label = "<i>Me</i>";
    auto content = build_comparisons({evil, good}, c, "https://db.example");
    const auto& h = content.list_html;
    EXPECT_EQ(h.find("<b>1999"), std::string::npos);
    EXPECT_EQ(h.find("<img"), std::string::npos);
    EXPECT_EQ(h.find("<i>Me"), std::string::npos);
    EXPECT_EQ(h.find("javascript:"), std::string::npos);
    EXPECT_EQ(h.find("href=\"file:"), std::string::npos);
    // The escaped forms must be present as well, since leaving the text out altogether would also
    // satisfy the checks above.
    EXPECT_NE(h.find("&lt;b&gt;1999&lt;/b&gt;"), std::string::npos);
    EXPECT_NE(h.find("A &amp; B"), std::string::npos);
    // A quote in an http address cannot close the attribute.
    EXPECT_EQ(h.find("7\"onmouseover"), std::string::npos);
    EXPECT_NE(h.find("href=\"https://db.example/album/view/7&quot;onmouseover=&quot;x\""), std::string::npos);

    // The site's own address follows the same rule: with another scheme the header is built
    // without a link.
    auto hostile_site = build_comparisons({}, c, "javascript:alert(1)");
    EXPECT_EQ(hostile_site.header_html.find("href"), std::string::npos);
}
