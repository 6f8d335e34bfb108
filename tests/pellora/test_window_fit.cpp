// The window fits any width and any tag, and is used from the keyboard:
// long tags never make the report wider than its viewport, the report
// narrows again after a wider window, short values stay on one line, Tab
// reaches the controls in order, Esc stops an analysis, Ctrl+Tab switches
// the pictures, the report can be copied, the empty window folds its report
// and offers the recent files.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QMenuBar>
#include <QFontMetrics>
#include <QLabel>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>

#include "pellora/pictures/picture_views.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/drop_zone.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/report/notes_list.h"
#include "pellora/report/provenance_badge.h"
#include "pellora/report/report_text.h"
#include "pellora/shell/main_window.h"
#include "pellora/shell/prefs_dialog.h"
#include "pellora/shell/recent_files.h"
#include "pellora/shell/recent_strip.h"
#include "pellora/shell/window_menus.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/window_fakes.h"
#include "tests/support/test_support.h"

using namespace pellora;
using pellora_test::full_record;
using pellora_test::Gate;
using pellora_test::wait_until;

namespace {

// Three hundred characters of words, or of one word without a break.
std::string long_words(const std::string& word) {
    std::string out;
    while (out.size() < 300) out += word + " ";
    return out;
}
const std::string LONG_TOKEN(300, 'W');

// A lookup of the full record that waits for `gate` first.
PlainLookupFn held_by(Gate& gate) {
    return [&gate](const std::string& p) {
        gate.wait();
        return full_record(p);
    };
}

class Fit : public ::testing::Test {
protected:
    void SetUp() override {
        pellora_test::qt_app();
        RecentFiles().clear();
        song_ = dir_ / "song.flac";
        std::ofstream(song_) << "fLaC";
    }
    void TearDown() override { RecentFiles().clear(); }

    static void show(MainWindow& w, int width, int height) {
        w.resize(width, height);
        w.show();
        QApplication::setActiveWindow(&w);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    }
    void look_up(MainWindow& w, const std::filesystem::path& file) {
        w._start_lookup(QString::fromStdString(file.string()));
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        settle();
    }
    static void settle() {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            QTest::qWait(10);
        }
    }
    // Widgets of the report that reach past the right edge of the viewport.
    static std::vector<std::string> past_the_edge(const MainWindow& w) {
        std::vector<std::string> out;
        const QWidget* viewport = w.scroll_area()->viewport();
        const int right = viewport->width();
        if (w.scroll_area()->widget()->width() > right) out.push_back("report");
        for (QWidget* child : w.scroll_area()->widget()->findChildren<QWidget*>()) {
            if (!child->isVisibleTo(w.scroll_area()->widget())) continue;
            const int edge = child->mapTo(viewport, QPoint(child->width(), 0)).x();
            if (edge > right + 1) out.push_back(child->metaObject()->className());
        }
        return out;
    }

    testsupport::TempDir dir_;
    std::filesystem::path song_;
};

}  // namespace

// Tags of 300 characters, as words and as one unbroken word, in a folder
// with a long name: at the minimum size nothing reaches past the viewport;
// the title wraps whole, a metadata value is cut after three lines with
// the whole text in its tooltip.
TEST_F(Fit, LongTagsNeverWidenTheReport) {
    const auto deep = dir_ / std::string(200, 'd');
    std::filesystem::create_directory(deep);
    const auto file = deep / (std::string(120, 'f') + ".flac");
    std::ofstream(file) << "fLaC";
    for (const std::string& text : {long_words("Armageddon"), LONG_TOKEN}) {
        SCOPED_TRACE(text.substr(0, 12));
        MainWindow w([text](const std::string& p) {
            lookup::LookupResult r = full_record(p);
            r.title = text;
            r.artist = text;
            r.album = text;
            r.label = text;
            r.media = text;
            r.dr_comparisons.at(0).album = "X (" + text + ")";
            r.interpretation = text;
            r.notes = {text};
            return r;
        });
        show(w, 780, 700);
        look_up(w, file);
        EXPECT_EQ(past_the_edge(w), std::vector<std::string>());
        EXPECT_EQ(w.title_label()->full_text().toStdString(), text);
        EXPECT_FALSE(w.title_label()->elided());
        EXPECT_TRUE(w.artist_value()->elided());
        EXPECT_EQ(w.artist_value()->toolTip().toStdString(), text);
        EXPECT_TRUE(w.artist_value()->text().endsWith(QStringLiteral("…")));
        // Every part of the report can be scrolled to.
        QScrollBar* bar = w.scroll_area()->verticalScrollBar();
        EXPECT_GE(bar->maximum() + w.scroll_area()->viewport()->height(), w.scroll_area()->widget()->height());
    }
}

TEST_F(Fit, BreakPointsAreNotCopied) {
    const QFontMetrics metrics(QApplication::font());
    const QString word = QString::fromStdString(LONG_TOKEN);
    const QString shown = ReportText::breakable(QStringLiteral("a ") + word + QStringLiteral(" b"), metrics, 80);
    EXPECT_GT(shown.size(), word.size() + 4);
    EXPECT_EQ(ReportText::without_breaks(shown), QStringLiteral("a ") + word + QStringLiteral(" b"));
    // Words that fit are left alone.
    EXPECT_EQ(ReportText::breakable(QStringLiteral("DR 12 · CD"), metrics, 80), QStringLiteral("DR 12 · CD"));
}

// Wider, then back: the report, its pictures included, follows the width.
TEST_F(Fit, ReportNarrowsAgainAfterAWiderWindow) {
    MainWindow w([](const std::string& p) { return full_record(p); });
    show(w, 900, 900);
    look_up(w, song_);
    const int narrow = w.scroll_area()->widget()->width();
    const int narrow_picture = w.waveform()->width();
    for (int width : {1300, 900}) {
        w.resize(width, 900);
        settle();
    }
    EXPECT_EQ(w.scroll_area()->widget()->width(), narrow);
    EXPECT_EQ(w.waveform()->width(), narrow_picture);
    EXPECT_LE(w.waveform()->pixmap().deviceIndependentSize().width(), w.waveform()->width());
    EXPECT_EQ(past_the_edge(w), std::vector<std::string>());
    // Maximised and restored the same way.
    w.showMaximized();
    settle();
    w.showNormal();
    w.resize(900, 900);
    settle();
    EXPECT_EQ(w.scroll_area()->widget()->width(), narrow);
}

// "44,100 Hz  ·  16-bit  ·  Stereo" keeps one line beside the provenance badge.
TEST_F(Fit, StreamFactsStayOnOneLineBesideTheBadge) {
    MainWindow w([](const std::string& p) {
        lookup::LookupResult r = full_record(p);
        r.provenance = lookup::Provenance{24, 16, 21448, 44100, std::nullopt, "upsampled", 92};
        return r;
    });
    show(w, 780, 700);
    look_up(w, song_);
    ASSERT_TRUE(w.provenance_badge()->isVisible());
    const QFontMetrics metrics(w.rate_value()->font());
    EXPECT_LT(w.rate_value()->height(), 2 * metrics.lineSpacing());
    EXPECT_GE(w.provenance_badge()->x(), w.rate_value()->geometry().right());
}

TEST_F(Fit, ConfidenceExplainsItself) {
    MainWindow w([](const std::string& p) {
        lookup::LookupResult r = full_record(p);
        r.confidence = 30;
        return r;
    });
    look_up(w, song_);
    EXPECT_EQ(w.release_counter()->text(), QStringLiteral("30%"));
    EXPECT_EQ(w.release_counter()->toolTip(), QStringLiteral("Confianza de la identificación: 30 %"));
    // Every figure and badge says what it is.
    for (QWidget* figure : std::initializer_list<QWidget*>{
             w.dr_badge()->value_label(), w.dr_badge()->deviation_label(), w.loudness()->peak(), w.loudness()->rms(),
             w.loudness()->lufs(), w.loudness()->tpeak(), w.waveform(), w.spectrogram(), w.comparisons()->list_label()})
        EXPECT_FALSE(figure->toolTip().isEmpty()) << figure->metaObject()->className();
}

TEST_F(Fit, CopyReportPutsTheWholeReportOnTheClipboard) {
    MainWindow w([](const std::string& p) {
        lookup::LookupResult r = full_record(p);
        r.notes = {"MusicBrainz no responde"};
        return r;
    });
    look_up(w, song_);
    EXPECT_EQ(w.menus()->copy_report_action()->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));
    w.menus()->copy_report_action()->trigger();
    const QString text = QGuiApplication::clipboard()->text();
    for (const QString& part :
         {QStringLiteral("Blue Hours\n"), QStringLiteral("Artista: Ada <b>Lindqvist</b>\n"),
          QStringLiteral("Sello: Nordic Tone  ·  NT-001\n"), QStringLiteral("Sample rate: 44,100 Hz  ·  16-bit  ·  Stereo"),
          QStringLiteral("Dynamic Range: DR 12"), QStringLiteral("2011  ·  CD, 2011 Remaster  ·  DR10"),
          QStringLiteral("Peak dBFS: -0.1  ·  RMS dB: -14.2"), QStringLiteral("Master con buena dinámica."),
          QStringLiteral("· MusicBrainz no responde"), QString::fromStdString(song_.string())})
        EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\nin:\n" << text.toStdString();
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Informe copiado al portapapeles"));
}

// Tab from the drop zone: the arrows under the cover, the links of the
// other pressings, the picture tabs, the notes.
TEST_F(Fit, TabReachesTheControlsInOrder) {
    MainWindow w(
        [](const std::string& p) {
            lookup::LookupResult r = full_record(p);
            r.alt_release_ids = {"a", "b"};
            r.notes = {"una nota"};
            return r;
        },
        {},
        [](const std::string& id, const std::string&, const lookup::Bytes&) {
            lookup::AlternativeRelease a;
            a.release_id = id;
            a.confidence = 50;
            return a;
        });
    show(w, 900, 900);
    look_up(w, song_);
    w.drop_zone()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.drop_zone()->hasFocus());
    QList<QWidget*> reached;
    for (int i = 0; i < 12; ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget* now = QApplication::focusWidget();
        if (!now || now == w.drop_zone()) break;
        reached << now;
    }
    // "◀" is disabled on the first release, so "▶" comes first.
    const QList<QWidget*> expected = {w.btn_next(), w.comparisons()->header_label(), w.comparisons()->list_label(),
                                      w.picture_tabs()->tabBar(), w.notes_list()};
    QList<QWidget*> in_order;
    for (QWidget* widget : reached)
        if (expected.contains(widget) && !in_order.contains(widget)) in_order << widget;
    EXPECT_EQ(in_order, expected);

    // Enter on "▶" steps as a click does, and the focus stays on the arrows.
    w.btn_next()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.btn_next(), Qt::Key_Return);
    ASSERT_TRUE(wait_until([&] { return w.release_index() == 1 && !w.resolving(); }));
    EXPECT_TRUE(w.btn_next()->hasFocus() || w.btn_prev()->hasFocus());
    // Space, Enter and Return on the drop zone ask for a file as a click does
    // (a zone of its own: the window's would open the file chooser).
    DropZone zone;
    int asked = 0;
    QObject::connect(&zone, &DropZone::file_dropped, [&](const QString& path) { asked += path.isEmpty(); });
    for (Qt::Key key : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(&zone, key);
    QTest::keyClick(&zone, Qt::Key_A);
    EXPECT_EQ(asked, 3);
}

TEST_F(Fit, ControlTabSwitchesThePicturesFromAnywhere) {
    MainWindow w([](const std::string& p) { return full_record(p); });
    show(w, 900, 900);
    look_up(w, song_);
    w.drop_zone()->setFocus();
    ASSERT_EQ(w.picture_tabs()->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(w.picture_tabs()->currentIndex(), 1);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(w.picture_tabs()->currentIndex(), 0);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(w.picture_tabs()->currentIndex(), 1);
    // The tab is remembered for the next run.
    EXPECT_EQ(RecentFiles().picture_tab(), 1);
    w.picture_tabs()->setCurrentIndex(0);
}

// Esc while a lookup runs: the window says it stops, and once the lookup
// has ended the panels still waiting are emptied and the window is idle.
TEST_F(Fit, EscapeStopsTheAnalysis) {
    Gate gate;
    MainWindow w(held_by(gate));
    show(w, 780, 700);
    w._start_lookup(QString::fromStdString(song_.string()));
    ASSERT_TRUE(w.busy());
    EXPECT_TRUE(w.menus()->stop_action()->isEnabled());
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_Escape);
    EXPECT_TRUE(w.stopping());
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Deteniendo el análisis…"));
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Análisis detenido"));
    EXPECT_EQ(w.dr_badge()->value_label()->text(), QStringLiteral("—"));
    EXPECT_EQ(w.album_value()->text(), QStringLiteral("—"));
    EXPECT_FALSE(w.menus()->stop_action()->isEnabled());
    EXPECT_TRUE(w.drop_zone()->isEnabled());
    // The next file is looked up in full.
    look_up(w, song_);
    EXPECT_EQ(w.dr_badge()->value_label()->text(), QStringLiteral("DR 12"));
}

// While a lookup runs with its progress line scrolled out of sight, a copy
// of the line stays at the bottom of the window.
TEST_F(Fit, ProgressLineStaysInSight) {
    Gate gate;
    MainWindow w(held_by(gate));
    show(w, 780, 700);
    w._start_lookup(QString::fromStdString(song_.string()));
    settle();
    QScrollBar* bar = w.scroll_area()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);  // the report is taller than the window
    bar->setValue(0);
    settle();
    EXPECT_TRUE(w.pinned_progress()->isVisible());
    // Scrolled down to the line itself, the copy goes.
    bar->setValue(bar->maximum());
    settle();
    EXPECT_FALSE(w.pinned_progress()->isVisible());
    bar->setValue(0);
    settle();
    EXPECT_TRUE(w.pinned_progress()->isVisible());
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_FALSE(w.pinned_progress()->isVisible());
}

TEST_F(Fit, EmptyWindowFoldsItsReportAndOffersRecentFiles) {
    RecentFiles().add(QString::fromStdString(song_.string()));
    MainWindow w([](const std::string& p) { return full_record(p); });
    show(w, 1366, 700);
    for (QWidget* folded : std::initializer_list<QWidget*>{w.dr_badge(), w.loudness(), w.picture_tabs()})
        EXPECT_FALSE(folded->isVisible());
    EXPECT_TRUE(w.drop_zone()->hasFocus());
    // The drop zone is in sight without scrolling.
    const QRect zone(w.drop_zone()->mapTo(w.scroll_area()->viewport(), QPoint(0, 0)), w.drop_zone()->size());
    EXPECT_TRUE(w.scroll_area()->viewport()->rect().contains(zone));
    ASSERT_TRUE(w.recent_strip()->isVisible());
    ASSERT_EQ(w.recent_strip()->entries().size(), 1);
    EXPECT_EQ(w.recent_strip()->entries()[0]->text(), QStringLiteral("song.flac"));

    w.recent_strip()->entries()[0]->click();
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("song.flac — Pellora"));
    for (QWidget* shown : std::initializer_list<QWidget*>{w.dr_badge(), w.loudness(), w.picture_tabs()})
        EXPECT_TRUE(shown->isVisible());
    EXPECT_FALSE(w.recent_strip()->isVisible());

    // "Borrar la lista" forgets the files.
    ASSERT_TRUE(w.menus()->clear_recent_action()->isEnabled());
    w.menus()->clear_recent_action()->trigger();
    EXPECT_TRUE(RecentFiles().files().isEmpty());
    EXPECT_FALSE(w.menus()->clear_recent_action()->isEnabled());
}

// A file that no longer opens can be taken off the strip (Delete).
TEST_F(Fit, RecentEntryCanBeRemoved) {
    const auto other = dir_ / "other.flac";
    std::ofstream(other) << "fLaC";
    RecentFiles().add(QString::fromStdString(song_.string()));
    RecentFiles().add(QString::fromStdString(other.string()));
    MainWindow w([](const std::string& p) { return full_record(p); });
    show(w, 900, 800);
    ASSERT_EQ(w.recent_strip()->entries().size(), 2);
    QPushButton* first = w.recent_strip()->entries()[0];
    EXPECT_EQ(first->text(), QStringLiteral("other.flac"));
    QTest::keyClick(first, Qt::Key_Delete);
    settle();
    EXPECT_EQ(RecentFiles().files(), QStringList{QString::fromStdString(song_.string())});
    ASSERT_EQ(w.recent_strip()->entries().size(), 1);
    EXPECT_EQ(w.recent_strip()->entries()[0]->text(), QStringLiteral("song.flac"));
}

// F10 opens the menu bar; the dialogs' buttons have their Alt letters.
TEST_F(Fit, MenusAndDialogButtonsFromTheKeyboard) {
    MainWindow w([](const std::string& p) { return full_record(p); });
    show(w, 900, 800);
    EXPECT_EQ(w.menuBar()->activeAction(), nullptr);
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, Qt::Key_F10);
    EXPECT_EQ(w.menuBar()->activeAction(), w.menuBar()->actions().first());
    if (QAction* open = w.menuBar()->activeAction(); open && open->menu()) open->menu()->close();

    PrefsDialog prefs(&w);
    EXPECT_EQ(prefs.buttons()->button(QDialogButtonBox::Save)->text(), QStringLiteral("&Guardar"));
    EXPECT_EQ(prefs.buttons()->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("&Cancelar"));
}
