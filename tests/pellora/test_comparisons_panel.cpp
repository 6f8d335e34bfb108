// The comparisons panel and the DR badge's deviation filled from a lookup's
// DR database rows, as they reach the window.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextDocument>
#include <filesystem>
#include <fstream>

#include "lookup/services/settings.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/shell/main_window.h"
#include "pellora/look/palette.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/song_fixture.h"
#include "tests/support/test_support.h"

using namespace pellora;
using pellora_test::wait_until;

namespace {

using Entry = lookup::PressingEntry;

// A nullptr argument leaves its field unset, while "" sets an empty text; EmptyDrTextIsMissing
// relies on that difference for the DR. The album and source are assigned without a check, so pass
// real text for both.
Entry row(const char* dr, const char* year, const char* album, const char* source, const char* url = nullptr) {
    Entry e;
    if (dr) e.dr = dr;
    if (year) e.year = year;
    e.album = album;
    e.source = source;
    if (url) e.url = url;
    return e;
}

// Works on its own copy of the row and hands that back, so calls can wrap row() inside an
// initializer list. A nullptr again leaves the field unset, which is how a case fills a single
// column: the third case sets the country alone and expects País without Sello or Mastering.
Entry enriched(Entry e, const char* label, const char* country, const char* catno, const char* engineer) {
    if (label) e.label = label;
    if (country) e.country = country;
    if (catno) e.catno = catno;
    if (engineer) e.engineer = engineer;
    return e;
}

// The rows of the panel's table as the reader sees them, cells joined by "|".
std::vector<std::string> shown_rows(const QLabel* label) {
    // Letting Qt parse the label's HTML resolves tags and entities, so a search sees the words and
    // not the markup. Each line is trimmed, so padding around a cell's text does not matter.
    QTextDocument doc;
    doc.setHtml(label->text());
    std::vector<std::string> rows;
    for (const QString& line : doc.toPlainText().split('\n')) rows.push_back(line.trimmed().toStdString());
    return rows;
}

struct Case {
    const char* name;
    std::string dr;  // the file's DR
    // Given in a different order than the panel shows: the first case lists DR 12, 13, 11 and
    // expects 13, 12, 11.
    std::vector<Entry> rows;
    std::vector<const char*> columns;       // header cells, in order
    std::vector<const char*> absent;        // header cells that must not be there
    std::vector<const char*> order;         // texts that appear in this order
    const char* sentence;                   // nullptr: none
    const char* deviation;                  // nullptr: hidden
};

class ComparisonsPanel : public pellora_test::SongFixture {};

}  // namespace

TEST_F(ComparisonsPanel, FilledFromTheRecordsRows) {
    const std::string site = "https://dr.example/album/view/";
    // The expected figures follow from the mean of the rows with a DR. First case: (12+13+11)/3 =
    // 12, and 8-12 gives -4. Second: the row without a DR is left out, so 34/3 = 11.33 reads DR11,
    // and the gap of 0.67 shows no deviation. Third: 21/2 = 10.5 reads DR10, yet the deviation is
    // +4, not +5, because it comes from 15-10.5 = 4.5 and not from the rounded mean.
    const Case cases[] = {
        {"enriched rows",
         "8",
         {enriched(row("12", "1999", "Night Songs (Japan, SRCS9104)", "CD", "https://dr.example/album/view/1"),
                   "Sony", "Japan", "SRCS-9104", "Bernie Grundman"),
          enriched(row("13", "2011", "Night Songs [SACD]", "SACD", "https://dr.example/album/view/2"),
                   "Esoteric", "Japan", "ESSO-90001", nullptr),
          enriched(row("11", "2009", "Night Songs (2009 Remaster, EU)", "CD", "https://dr.example/album/view/3"),
                   "EMI", "Europe", "0946 3", "Kevin Gray")},
         {"Año", "Medio", "DR", "Sello", "País", "Mastering"},
         {},
         {"(actual)", "2011", "SACD", "DR13", "Esoteric", "1999", "DR12", "Bernie Grundman", "2009",
          "CD, 2009 Remaster", "Kevin Gray"},
         "Esta edición (DR8) queda significativamente por debajo de la media (DR12) de los pressings documentados "
         "— masterización con alta compresión.",
         "▼ -4"},
        {"rows not enriched",
         "12",
         {row("10", "2001", "Night Songs", "CD"), row("12", "1999", "Night Songs", "Vinyl"),
          row("12", "2011", "Night Songs", "CD"), row(nullptr, "2015", "Night Songs", "Digital")},
         {"Año", "Medio", "DR"},
         {"Sello", "País", "Mastering"},
         {"(actual)", "2011", "1999", "Vinyl", "2001", "DR?"},
         "Rango dinámico consistente con la media (DR11) de los pressings documentados.",
         nullptr},
        {"file above the mean",
         "15",
         {row("10", "2001", "Night Songs", "CD"), enriched(row("11", "2002", "Night Songs", "CD"), nullptr, "US",
                                                           nullptr, nullptr)},
         {"Año", "Medio", "DR", "País"},
         {"Sello", "Mastering"},
         {"(actual)", "DR15", "2002", "DR11", "US", "2001", "DR10"},
         "Excelente preservación dinámica — DR15 frente a una media de DR10.",
         "▲ +4"},
        {"nothing found, DR not measured", "NA", {}, {"Año", "Medio", "DR"}, {"Sello"}, {"(actual)", "DRNA"},
         nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Declared before the window, so the address is in place when the window is built and
        // outlives it. The header link checked at the end of the loop takes its host from here.
        testsupport::ScopedEnv db("PELLORA_DR_DATABASE_URL", "https://dr.example");
        // Stands in for the real lookup: whatever path comes in, the result carries this case's DR
        // and rows. Year, medium and catalogue number are the same for all cases and describe the
        // current pressing. The lambda holds c by reference, which is sound because the window
        // dies at the end of the same iteration.
        MainWindow w([&](const std::string& p) {
            lookup::LookupResult r;
            r.path = p;
            r.dr = c.dr;
            r.year = "2020";
            r.media = "CD";
            r.catno = "NT-001";
            r.dr_comparisons = c.rows;
            return r;
        });
        w._start_lookup(QString::fromStdString(song_.string()));
        // The widgets are read after the lookup has ended, since they are filled from its result.
        // A timeout here ends the whole test, not just this case.
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));

        // isHidden() tells whether the widget itself was hidden. isVisible() would be no use here,
        // because it is also false while the parent window has not been shown.
        ASSERT_FALSE(w.comparisons()->isHidden());
        const QString html = w.comparisons()->list_label()->text();
        // The line breaks are put back between the pieces, so a searched text has to lie within
        // one line and cannot match across two.
        const std::string plain = [&] {
            std::string all;
            for (const auto& line : shown_rows(w.comparisons()->list_label())) all += line + "\n";
            return all;
        }();
        // Titles are looked up in the HTML together with their closing th tag, because a bare "DR"
        // would also match values such as DR12 in the body.
        for (const char* title : c.columns)
            EXPECT_TRUE(html.contains(QStringLiteral(">%1</th>").arg(QString::fromUtf8(title)))) << title;
        for (const char* title : c.absent)
            EXPECT_FALSE(html.contains(QStringLiteral(">%1</th>").arg(QString::fromUtf8(title)))) << title;
        size_t at = 0;
        // Each search starts where the previous text was found, which proves the order and not
        // just the presence. In the first case "2009" matches the year cell, and "CD, 2009
        // Remaster" must come after it. A missing text leaves the position alone, so one failure
        // does not drag the following ones with it.
        for (const char* text : c.order) {
            size_t found = plain.find(text, at);
            EXPECT_NE(found, std::string::npos) << text << " after " << at << " in\n" << plain;
            if (found != std::string::npos) at = found;
        }
        EXPECT_NE(plain.find("CD, NT-001"), std::string::npos) << "current pressing's medium";
        for (const auto& e : c.rows) {
            // Rows without an address are skipped; nothing is claimed about how they are shown.
            if (e.url) {
                EXPECT_TRUE(html.contains(QString::fromStdString("href=\"" + *e.url + "\""))) << *e.url;
            }
        }
        if (c.sentence) {
            EXPECT_NE(plain.find(c.sentence), std::string::npos) << plain;
        } else {
            // The top border belongs to the sentence's style, so its absence from the HTML means
            // no sentence was added.
            EXPECT_FALSE(html.contains("border-top"));
        }

        QLabel* deviation = w.dr_badge()->deviation_label();
        if (c.deviation) {
            EXPECT_FALSE(deviation->isHidden());
            EXPECT_TRUE(deviation->text().contains(QString::fromUtf8(c.deviation)));
        } else {
            EXPECT_TRUE(deviation->isHidden());
        }
        // The link's text is the bare host, without the scheme given in the environment variable.
        EXPECT_TRUE(w.comparisons()->header_label()->text().contains(">dr.example</a>"));
    }
}

// A row whose DR is an empty text counts as missing: "DR?" and out of the mean.
TEST_F(ComparisonsPanel, EmptyDrTextIsMissing) {
    DRComparisons panel;
    CurrentPressing current;
    current.dr = "12";
    // The empty DR must take the same path as an unset one. Taken as a value, it would print "DR"
    // with nothing behind it, which the second check below rules out.
    panel.set_data({row("", "2001", "X", "CD"), row("11", "2002", "X", "CD")}, current);
    EXPECT_TRUE(panel.list_label()->text().contains("DR?<"));
    EXPECT_FALSE(panel.list_label()->text().contains(">DR</span>"));

    DRBadge badge;
    // The mean is 11 from the one usable row. Counting the empty text as zero would give 5.5 and a
    // different badge text.
    badge.set_dr(std::string("14"), {row("", "2001", "X", "CD"), row("11", "2002", "X", "CD")});
    EXPECT_TRUE(badge.deviation_label()->text().contains(QStringLiteral("vs media DR11")));
}
