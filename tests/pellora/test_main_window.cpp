// Runs threads: the window's lookup worker.
//
// The window's flow: a lookup fills the report, errors and bad paths are
// shown, busy lookups refuse a second file, closing mid-lookup is safe.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMenuBar>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTabWidget>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "lookup/services/settings.h"
#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/drop_zone.h"
#include "pellora/pictures/image_display.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/pictures/spectrogram_page.h"
#include "pellora/shell/main_window.h"
#include "pellora/look/palette.h"
#include "pellora/report/file_error_panel.h"
#include "pellora/shell/recent_files.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/window_fakes.h"
#include "tests/support/test_support.h"

using namespace pellora;
using pellora_test::wait_until;

namespace {

using pellora_test::full_record;
using pellora_test::Gate;
using pellora_test::png;

// What a label shows, whether it holds plain or rich text.
QString shown_text(const QLabel* label) {
    // Plain text must not go through the HTML parser, which would swallow anything that looks like
    // a tag.
    if (label->textFormat() == Qt::PlainText) return label->text();
    QTextDocument doc;
    // The document parses the markup as rich text, and toPlainText() then gives the words without
    // tags and with entities decoded.
    doc.setHtml(label->text());
    return doc.toPlainText();
}

// Gives each test a file of a known size. Its content is not audio; the lookups are fakes that get
// only the path, so what matters is that the file exists and how big it is.
class Window : public ::testing::Test {
protected:
    void SetUp() override {
        pellora_test::qt_app();
        song_ = dir_ / "song.flac";
        std::ofstream(song_) << std::string(35913728 / 64, 'x');  // size set below
        // 35913728 bytes are exactly 34.25 MB at 1048576 bytes each, shown by the window as 34.2
        // MB. Growing the file avoids writing all of it.
        std::filesystem::resize_file(song_, 35913728);
    }
    testsupport::TempDir dir_;
    std::filesystem::path song_;
};

}  // namespace

TEST_F(Window, LayoutMenuAndInitialState) {
    // The menu also lists recent files, so the list must be emptied before the window is built or
    // the expected entries would depend on earlier runs.
    RecentFiles().clear();
    MainWindow w([](const std::string& p) { return full_record(p); });
    EXPECT_EQ(w.windowTitle(), "Pellora");
    EXPECT_EQ(w.minimumSize(), QSize(780, 700));
    QStringList entries;
    for (QAction* menu : w.menuBar()->actions()) {
        entries << menu->text();
        // Text and shortcut are joined by a bar, so one comparison covers the wording, the order
        // and the keys.
        for (QAction* a : menu->menu()->actions()) entries << a->text() + "|" + a->shortcut().toString();
    }
    // A separator has neither text nor shortcut and comes out as a lone bar. It is dropped
    // together with the line that stands for an empty list.
    entries.removeIf([](const QString& e) { return e == "|" || e.startsWith(QStringLiteral("Sin archivos")); });
    // "&" marks the Alt letter of each menu and entry.
    // "Archivo" opens single files; the folder summary is a tool.
    EXPECT_EQ(entries, (QStringList{"&Archivo", QStringLiteral("&Abrir archivo…|Ctrl+O"),
                                     QStringLiteral("C&opiar informe|Ctrl+Shift+C"),
                                     QStringLiteral("&Detener análisis|Esc"), "&Borrar la lista|", "&Salir|Ctrl+Q",
                                     "&Pellora", QStringLiteral("&Preferencias…|Ctrl+,"), "&Herramientas",
                                     QStringLiteral("Abrir &carpeta…|Ctrl+Shift+O"),
                                     QStringLiteral("&Colección…|Ctrl+Shift+L"), "A&yuda",
                                     "&Acerca de Pellora|"}));
    for (QLabel* l : std::initializer_list<QLabel*>{w.artist_value(), w.album_value(), w.year_value(), w.rate_value(), w.file_value()})
        EXPECT_EQ(l->text(), QStringLiteral("—"));
    // The window is never shown in this test, so isHidden() is asked; isVisible() would be false
    // for every child and prove nothing.
    EXPECT_TRUE(w.btn_prev()->isHidden());
    EXPECT_TRUE(w.btn_next()->isHidden());
    EXPECT_TRUE(w.interpretation_label()->isHidden());
    EXPECT_TRUE(w.progress()->isHidden());
    EXPECT_TRUE(w.comparisons()->isHidden());
}

TEST_F(Window, StartupWarningLooksAtBothKeysButNotTheSecret) {
    struct Case { const char* acoustid; const char* key; const char* secret; bool warns; };
    // A missing acoustid_key or a missing discogs_key is enough for the warning. In the last case
    // only the secret is empty, and no warning may appear.
    for (Case c : {Case{"", "", "", true}, {"a", "", "s", true}, {"", "k", "s", true}, {"a", "k", "", false}}) {
        lookup::Config cfg = lookup::Config::object();
        cfg["acoustid_key"] = c.acoustid;
        cfg["discogs_key"] = c.key;
        cfg["discogs_secret"] = c.secret;
        // Saved before the window is built, because the warning is decided at startup.
        lookup::save_config(cfg);
        MainWindow w([](const std::string& p) { return full_record(p); });
        // The comparison yields a bool that is held against the expected one, so an unwanted
        // warning fails as well as a missing one.
        EXPECT_EQ(w.status_label()->text() == QStringLiteral("⚠ Configura tus API keys en Pellora → Preferencias"),
                  c.warns);
    }
}

TEST_F(Window, LookupFillsTheReport) {
    MainWindow w([](const std::string& p) { return full_record(p); });
    const QString path = QString::fromStdString(song_.string());
    w._start_lookup(path);
    // Checked before the wait, so these lines see the state during the lookup: bar shown and drop
    // zone off.
    EXPECT_TRUE(w.busy());
    EXPECT_FALSE(w.progress()->isHidden());
    EXPECT_FALSE(w.drop_zone()->isEnabled());
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));

    EXPECT_EQ(w.path_label()->text(), path);
    EXPECT_EQ(w.file_value()->text(), QStringLiteral("FLAC  ·  34.2 MB"));
    EXPECT_EQ(w.title_label()->text(), "Blue Hours");
    // The tags in the artist's name must show as typed, and the plain text format on the next line
    // is what keeps Qt from reading them.
    EXPECT_EQ(w.artist_value()->text(), "Ada <b>Lindqvist</b>");
    EXPECT_EQ(w.artist_value()->textFormat(), Qt::PlainText);
    EXPECT_EQ(w.label_value()->text(), QStringLiteral("Nordic Tone  ·  NT-001"));
    EXPECT_EQ(w.rate_value()->text(), QStringLiteral("44,100 Hz  ·  16-bit  ·  Stereo"));
    EXPECT_EQ(w.dr_badge()->value_label()->text(), "DR 12");
    EXPECT_FALSE(w.dr_badge()->deviation_label()->isHidden());
    EXPECT_FALSE(w.comparisons()->isHidden());
    EXPECT_TRUE(w.comparisons()->list_label()->text().contains(" (actual)"));
    EXPECT_TRUE(w.comparisons()->list_label()->text().contains("CD, NT-001"));
    EXPECT_EQ(w.loudness()->peak()->value_label()->text(), "-0.1");
    // A level above zero carries an explicit plus sign.
    EXPECT_EQ(w.loudness()->tpeak()->value_label()->text(), "+0.3");
    EXPECT_TRUE(w.cover()->showing_picture());
    EXPECT_TRUE(w.waveform()->has_picture());
    EXPECT_TRUE(w.spectrogram()->has_picture());
    // The spectrogram's colour legend in dB: its ends and a level between.
    std::vector<QString> legend;
    // Copies out only the texts, since the positions of the labels depend on the size of the
    // picture.
    for (const AxisLabel& l : w.spectrogram()->drawn().legend) legend.push_back(l.text);
    EXPECT_EQ(legend, (std::vector<QString>{"-37", "-70", "-100"}));
    EXPECT_FALSE(w.interpretation_label()->isHidden());
    // This label holds rich text, so its words are compared after the markup has been taken off.
    EXPECT_EQ(shown_text(w.interpretation_label()), QStringLiteral("Master con buena dinámica."));
    EXPECT_EQ(w.release_counter()->text(), "87%");
    EXPECT_TRUE(w.release_counter()->styleSheet().contains(ACCENT));
    EXPECT_TRUE(w.btn_prev()->isHidden());
    EXPECT_TRUE(w.status_label()->text().isEmpty());
    EXPECT_TRUE(w.progress()->isHidden());
    EXPECT_TRUE(w.drop_zone()->isEnabled());
}

TEST_F(Window, EmptyResultShowsPlaceholdersAndRedZeroPercent) {
    // Only the path and two useless pictures are set; every other field keeps its default, as when
    // nothing was found.
    MainWindow w([](const std::string& p) {
        lookup::LookupResult r;
        r.path = p;
        // Begins like a PNG but cannot be decoded, so the cover must fall back to its placeholder
        // instead of showing a broken picture.
        r.cover = std::string("\x89PNG broken");
        // Present but empty, a different case from a waveform that was not set at all.
        r.waveform = std::string();
        return r;
    });
    w._start_lookup(QString::fromStdString(song_.string()));
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    for (QLabel* l : std::initializer_list<QLabel*>{w.title_label(), w.artist_value(), w.album_value(), w.year_value(), w.label_value(),
                      w.country_value(), w.media_value(), w.rate_value()})
        EXPECT_EQ(l->text(), QStringLiteral("—"));
    EXPECT_EQ(w.dr_badge()->value_label()->text(), QStringLiteral("—"));
    EXPECT_TRUE(w.comparisons()->isHidden());
    EXPECT_FALSE(w.cover()->showing_picture());
    EXPECT_FALSE(w.waveform()->has_picture());
    EXPECT_TRUE(w.interpretation_label()->isHidden());
    EXPECT_EQ(w.release_counter()->text(), "0%");
    EXPECT_TRUE(w.release_counter()->styleSheet().contains(RED));
    // With no release found the counter stays on show with its zero, while the two arrows are
    // hidden.
    EXPECT_FALSE(w.release_counter()->isHidden());
    EXPECT_TRUE(w.btn_prev()->isHidden());
    EXPECT_TRUE(w.btn_next()->isHidden());
}

TEST_F(Window, FailingLookupShowsErrorAndNextDropWorks) {
    // Atomic because the lookup counts on the worker thread. It is declared before the window so
    // that it outlives the worker.
    std::atomic<int> calls{0};
    MainWindow w([&](const std::string& p) {
        // Only the first call throws, since calls++ gives the old value. The exception crosses
        // from the worker to the window as the text of the status line.
        if (calls++ == 0) throw std::runtime_error("sin conexión");
        return full_record(p);
    });
    const QString path = QString::fromStdString(song_.string());
    w._start_lookup(path);
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Error: sin conexión"));
    // The format and size come from the file itself, so they are filled in even when the lookup
    // fails.
    EXPECT_EQ(w.file_value()->text(), QStringLiteral("FLAC  ·  34.2 MB"));
    EXPECT_EQ(w.title_label()->text(), QStringLiteral("—"));
    EXPECT_TRUE(w.drop_zone()->isEnabled());

    // Takes the way of a real drop, through the signal, and so also proves that the zone is still
    // connected.
    emit w.drop_zone()->file_dropped(path);
    // busy() alone would be false too if the drop had been ignored, so the title is part of the
    // condition.
    ASSERT_TRUE(wait_until([&] { return !w.busy() && w.title_label()->text() == "Blue Hours"; }));
    // The new lookup must clear the old error message.
    EXPECT_TRUE(w.status_label()->text().isEmpty());
}

TEST_F(Window, SecondFileDuringLookupIsIgnored) {
    // The gate and the counter are used on the worker, so both are declared before the window and
    // outlive it.
    Gate gate;
    std::atomic<int> calls{0};
    MainWindow w([&](const std::string& p) {
        ++calls;
        // Keeps the first lookup running until the test has offered the second file.
        gate.wait();
        return full_record(p);
    });
    w._start_lookup(QString::fromStdString(song_.string()));
    auto other = dir_ / "other.flac";
    // The second file really exists, so it can be refused only because the window is busy, not for
    // a bad path.
    std::ofstream(other) << "x";
    // Both ways in are tried, the direct start and the handler for a chosen file; each must leave
    // the running lookup alone.
    w._start_lookup(QString::fromStdString(other.string()));
    w._on_file(QString::fromStdString(other.string()));
    EXPECT_EQ(w.path_label()->text(), QString::fromStdString(song_.string()));
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_EQ(calls.load(), 1);
    // Checked again at the end, as a file that had been queued rather than ignored would show up
    // only now.
    EXPECT_EQ(w.path_label()->text(), QString::fromStdString(song_.string()));
}

// A path that cannot be looked up gets the same red panel as a file that
// is not audio, in place of the report, and the pipeline is not asked.
TEST_F(Window, UnreadablePathsGetTheErrorPanelInsteadOfALookup) {
    std::atomic<int> calls{0};
    MainWindow w([&](const std::string& p) {
        ++calls;
        return full_record(p);
    });
    // The panel is checked with isVisible(), which is true only when the window itself is on show.
    w.show();
    const std::string missing = (dir_ / "nope.flac").string();
    struct Case { std::string path; QString reason; };
    // A missing path and a directory each get their own reason.
    for (const Case& c : {Case{missing, QStringLiteral("El archivo no existe")},
                          Case{dir_.path().string(), QStringLiteral("No es un archivo de audio (es una carpeta)")}}) {
        SCOPED_TRACE(c.path);
        w._start_lookup(QString::fromStdString(c.path));
        // The path is refused inside the call itself, so there is nothing to wait for.
        EXPECT_FALSE(w.busy());
        EXPECT_TRUE(w.file_error_panel()->isVisible());
        EXPECT_TRUE(w.file_error_panel()->title_label()->styleSheet().contains(RED));
        EXPECT_EQ(w.file_error_panel()->reason_label()->text(), c.reason);
        EXPECT_EQ(w.file_error_panel()->path_label()->text(), QString::fromStdString(c.path));
        EXPECT_EQ(w.path_label()->text(), QString::fromStdString(c.path));
        EXPECT_TRUE(w.status_label()->text().isEmpty());
        EXPECT_TRUE(w.drop_zone()->isEnabled());
    }
    // Gives a wrongly started lookup the chance to deliver its events before the calls are
    // counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls.load(), 0);

    w._start_lookup(QString::fromStdString(song_.string()));  // still usable, and the report is back
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(w.file_error_panel()->isVisible());
    EXPECT_EQ(w.title_label()->text(), "Blue Hours");
}

TEST_F(Window, ClosingDuringLookupWaitsForTheWorker) {
    // Declared outside the window's block, because the worker uses both until the window's
    // destructor has waited for it.
    Gate gate;
    std::atomic<bool> finished{false};
    {
        // Held by pointer so that the test chooses the moment of destruction, in the middle of a
        // lookup.
        auto w = std::make_unique<MainWindow>([&](const std::string& p) {
            gate.wait();
            finished = true;
            return full_record(p);
        });
        w->show();
        w->_start_lookup(QString::fromStdString(song_.string()));
        w->close();
        // The gate must be opened from another thread: w.reset() blocks this one until the lookup
        // ends, so an open() after it would never be reached.
        std::thread opener([&] {
            // The delay lets the destructor begin its wait while the lookup is still held at the
            // gate.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            gate.open();
        });
        w.reset();  // must neither crash nor leave the thread running
        opener.join();
    }
    // Set only after the gate has opened, so true here means that the destructor waited for the
    // lookup instead of abandoning it.
    EXPECT_TRUE(finished.load());
    QCoreApplication::processEvents();  // stale queued signals find no window
}

// The lookup gets the worker's stop token: closing the window stops it
// instead of waiting for its end.
TEST_F(Window, ClosingStopsARunningLookup) {
    // Both flags are written on the worker and read here, and they must outlive the window.
    std::atomic<bool> started{false}, saw_stop{false};
    auto w = std::make_unique<MainWindow>(
        LookupFn([&](const std::string& p, const lookup::LookupOptions& options) {
            started = true;
            std::mutex m;
            // The _any variant is needed because only it has a wait that takes a stop token.
            std::condition_variable_any cv;
            std::unique_lock lock(m);
            // The predicate never holds, so the wait ends by a stop request or after 20 seconds.
            // It returns the predicate, which is false either way, so the second question is what
            // tells the two apart.
            saw_stop = cv.wait_for(lock, options.stop, std::chrono::seconds(20), [] { return false; }) ||
                       options.stop.stop_requested();
            return full_record(p);
        }));
    w->show();
    w->_start_lookup(QString::fromStdString(song_.string()));
    // Without this wait the window could be closed before the lookup had begun, and no stop would
    // be seen.
    ASSERT_TRUE(wait_until([&] { return started.load(); }));
    const auto closing = std::chrono::steady_clock::now();
    w->close();
    w.reset();
    // The limit, scaled for slow machines, lies far below the 20 seconds of the fake lookup, so
    // only a stop that really arrives can meet it.
    EXPECT_LT(std::chrono::steady_clock::now() - closing,
              std::chrono::milliseconds(static_cast<long long>(500 * testsupport::time_factor())));
    EXPECT_TRUE(saw_stop.load());
    QCoreApplication::processEvents();
}

// The picture tabs take the height of the picture on show: neither the
// taller spectrogram behind the waveform nor a window taller than the report
// leaves an empty band below the waveform.
TEST_F(Window, PictureTabsFollowTheCurrentPicture) {
    struct Case { const char* name; int window_height; };
    // 2400 leaves far more room than the report needs, while 700 is the window's minimum height.
    for (Case c : {Case{"tall window", 2400}, Case{"short window", 700}}) {
        SCOPED_TRACE(c.name);
        MainWindow w([](const std::string& p) {
            lookup::LookupResult r = full_record(p);
            // The pictures have the same width but very different heights, 120 and 500, so a stack
            // sized for the taller one would leave a clear gap under the waveform.
            r.waveform = png(800, 120);
            r.spectrogram = png(800, 500);
            return r;
        });
        w.resize(900, c.window_height);
        w.show();
        w._start_lookup(QString::fromStdString(song_.string()));
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        QTabWidget* tabs = w.picture_tabs();
        // QTabWidget keeps its pages in an inner stacked widget, and its height is the one that
        // shows an empty band.
        auto* stack = tabs->findChild<QStackedWidget*>();
        ASSERT_NE(stack, nullptr);

        ASSERT_EQ(tabs->currentIndex(), 0);
        // The label is 4 pixels taller than its picture. The layout settles over several turns of
        // the event loop, so the test waits for that state.
        ASSERT_TRUE(wait_until([&] { return w.waveform()->height() == w.waveform()->pixmap().height() + 4; }));
        EXPECT_LE(stack->height() - w.waveform()->height(), 2);
        // The hidden spectrogram is higher than the stack, which shows that it does not set the
        // height.
        EXPECT_LT(stack->height(), w.spectrogram()->height());

        // The spectrogram's page is its picture under the band switch.
        tabs->setCurrentIndex(1);
        QWidget* page = w.spectrogram_page();
        // Both must hold: the picture has reached its size and the stack has grown enough to show
        // the whole page.
        ASSERT_TRUE(wait_until([&] {
            return w.spectrogram()->height() == w.spectrogram()->pixmap().height() + 4 &&
                   stack->height() >= page->height();
        }));
        EXPECT_LE(stack->height() - page->height(), 2);
        // What the page adds to the picture, the band switch and its margins, may take at most 40
        // pixels.
        EXPECT_LE(page->height() - w.spectrogram()->height(), 40);

        // Going back proves that the stack also shrinks again; one that only grew would keep the
        // spectrogram's height.
        tabs->setCurrentIndex(0);
        ASSERT_TRUE(wait_until([&] { return stack->height() - w.waveform()->height() <= 2; },
                               std::chrono::seconds(5)));
    }
}

// The interpretation reads with a line height of 1.5; its text is shown as
// it is, markup included.
TEST_F(Window, InterpretationLineHeightAndLiteralText) {
    // Holds a false tag, an ampersand and quotes, the characters that change or vanish when text
    // is put into markup unescaped.
    const std::string text = "DR <12> & más: \"fuerte\" compresión.";
    MainWindow w([&](const std::string& p) {
        lookup::LookupResult r = full_record(p);
        r.interpretation = text;
        return r;
    });
    w._start_lookup(QString::fromStdString(song_.string()));
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    QLabel* label = w.interpretation_label();
    EXPECT_FALSE(label->isHidden());
    // Comparing after parsing shows that the escaping and the reading back cancel out, character
    // for character.
    EXPECT_EQ(shown_text(label), QString::fromStdString(text));
    ASSERT_EQ(label->textFormat(), Qt::RichText);
    QTextDocument doc;
    doc.setHtml(label->text());
    const QTextBlockFormat block = doc.firstBlock().blockFormat();
    // Proportional height is given in percent of the font's line, so 150 means 1.5 whatever the
    // font size.
    EXPECT_EQ(block.lineHeightType(), int(QTextBlockFormat::ProportionalHeight));
    EXPECT_DOUBLE_EQ(block.lineHeight(), 150.0);
}
