// The report while a lookup runs: every panel says "calculando…" until its
// part of the record arrives, the status line names the stage and the
// share done, the notes list fills in under the report, and a file that
// cannot be read as audio gets an error instead of a report.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTextDocument>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/file_error_panel.h"
#include "pellora/pictures/image_display.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/shell/main_window.h"
#include "pellora/report/notes_list.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "pellora/report/provenance_badge.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/song_fixture.h"
#include "tests/pellora/window_fakes.h"
#include "tests/support/test_support.h"

using namespace pellora;
using lookup::LookupResult;
using lookup::Section;
using pellora_test::full_record;
using pellora_test::StagedLookup;
using pellora_test::wait_until;

namespace {

const QString PENDING = QString::fromUtf8(PENDING_TEXT);

QString shown_text(const QLabel* label) {
    if (label->textFormat() == Qt::PlainText) return label->text();
    QTextDocument doc;
    doc.setHtml(label->text());
    return doc.toPlainText();
}

LookupResult final_record(const std::string& path) {
    LookupResult r = full_record(path);
    r.lra = 6.1;
    r.notes = {"Sin clave de AcoustID: identificación por huella omitida", "MusicBrainz no responde (tiempo agotado)"};
    return r;
}

class Progress : public pellora_test::SongFixture {};

}  // namespace

TEST(ProgressLine, StageAndShare) {
    struct Case { const char* stage; std::optional<int> permille; const char* line; };
    const Case cases[] = {
        {"Identificando", std::nullopt, "Identificando…"},
        {"Midiendo", 0, "Midiendo…  ·  0%"},
        {"Midiendo", 421, "Midiendo…  ·  42%"},
        {"Midiendo", 999, "Midiendo…  ·  99%"},
        {"Midiendo", 1000, "Midiendo…  ·  100%"},
        {"Midiendo", 4000, "Midiendo…  ·  100%"},
        {"Midiendo", -1, "Midiendo…"},
        {"Leyendo…", std::nullopt, "Leyendo…"},
        {"", 500, "50%"},
    };
    for (const Case& c : cases) EXPECT_EQ(progress_line(c.stage, c.permille), c.line) << c.stage;
    EXPECT_EQ(lufs_caption(6.14), "LUFS · LRA 6.1 LU");
    EXPECT_EQ(lufs_caption(std::nullopt), "LUFS");
}

// Each panel waits with "calculando…" until its section arrives, then shows
// its value while the rest still wait; the final record leaves the screen a
// plain finished report.
TEST_F(Progress, ReportFillsInStageByStage) {
    const LookupResult full = final_record(song_.string());
    StagedLookup pipeline(pellora_test::report_stages(full));
    LookupFn staged = pipeline.fn();
    MainWindow w([&](const std::string& path, const lookup::LookupOptions& options) {
        (void)staged(path, options);
        return final_record(path);
    });
    w.show();
    w._start_lookup(QString::fromStdString(song_.string()));
    ASSERT_TRUE(w.busy());
    auto released = [&](int stages) {
        pipeline.release();
        return wait_until([&] { return pipeline.reported() == stages; }, std::chrono::seconds(10));
    };

    // Nothing known yet: every panel that the lookup fills is waiting.
    ASSERT_TRUE(wait_until([&] { return !w.status_label()->text().isEmpty(); }));
    for (QLabel* l : std::initializer_list<QLabel*>{w.album_value(), w.year_value(), w.label_value(), w.country_value(), w.media_value(),
                      w.rate_value()})
        EXPECT_EQ(l->text(), PENDING);
    EXPECT_EQ(w.dr_badge()->value_label()->text(), PENDING);
    EXPECT_EQ(w.loudness()->lufs()->value_label()->text(), PENDING);
    EXPECT_EQ(w.waveform()->text(), PENDING);
    EXPECT_EQ(w.spectrogram()->text(), PENDING);
    EXPECT_FALSE(w.comparisons()->isHidden());
    EXPECT_TRUE(w.comparisons()->header_label()->text().contains(PENDING));
    EXPECT_EQ(shown_text(w.interpretation_label()), PENDING);
    EXPECT_EQ(w.release_counter()->text(), PENDING);
    EXPECT_TRUE(w.notes_list()->isHidden());
    EXPECT_FALSE(w.cover()->showing_picture());

    // The file: stream facts, tags, cover. The album comes from the tags;
    // the rows the tags leave empty wait for the identification.
    ASSERT_TRUE(released(1));
    ASSERT_TRUE(wait_until([&] { return w.title_label()->text() == "Blue Hours"; }));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Leyendo el archivo…"));
    EXPECT_EQ(w.artist_value()->text(), "Ada <b>Lindqvist</b>");
    EXPECT_EQ(w.album_value()->text(), "Night Songs");
    EXPECT_EQ(w.rate_value()->text(), QStringLiteral("44,100 Hz  ·  16-bit  ·  Stereo"));
    EXPECT_TRUE(w.cover()->showing_picture());
    EXPECT_EQ(w.year_value()->text(), PENDING);
    EXPECT_EQ(w.label_value()->text(), PENDING);
    EXPECT_EQ(w.dr_badge()->value_label()->text(), PENDING);

    // The identification: the release rows and the confidence so far; a
    // note arrives with it.
    ASSERT_TRUE(released(2));
    ASSERT_TRUE(wait_until([&] { return w.year_value()->text() == "1999"; }));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Identificando…"));
    EXPECT_EQ(w.label_value()->text(), QStringLiteral("Nordic Tone  ·  NT-001"));
    EXPECT_EQ(w.country_value()->text(), "SE");
    EXPECT_EQ(w.media_value()->text(), "CD");
    EXPECT_EQ(w.release_counter()->text(), "70%");
    EXPECT_FALSE(w.notes_list()->isHidden());
    EXPECT_EQ(w.notes_list()->count(), 1);
    EXPECT_EQ(w.dr_badge()->value_label()->text(), PENDING);
    EXPECT_EQ(w.loudness()->peak()->value_label()->text(), PENDING);

    // Loudness, with the share of the file done on the status line and in
    // the progress bar.
    ASSERT_TRUE(released(3));
    ASSERT_TRUE(wait_until([&] { return w.loudness()->lufs()->value_label()->text() == "-11.0"; }));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Midiendo…  ·  42%"));
    EXPECT_EQ(w.progress()->maximum(), 1000);
    EXPECT_EQ(w.progress()->value(), 420);
    EXPECT_EQ(w.loudness()->lufs()->caption_label()->text(), QStringLiteral("LUFS · LRA 6.1 LU"));
    EXPECT_EQ(w.loudness()->peak()->value_label()->text(), "-0.1");
    EXPECT_EQ(w.dr_badge()->value_label()->text(), PENDING);
    EXPECT_EQ(w.waveform()->text(), PENDING);

    // DR before the comparisons: no deviation yet, the panel still waits.
    ASSERT_TRUE(released(4));
    ASSERT_TRUE(wait_until([&] { return w.dr_badge()->value_label()->text() == "DR 12"; }));
    EXPECT_TRUE(w.dr_badge()->deviation_label()->isHidden());
    EXPECT_TRUE(w.comparisons()->header_label()->text().contains(PENDING));

    ASSERT_TRUE(released(5));
    ASSERT_TRUE(wait_until([&] { return w.waveform()->has_picture(); }));
    EXPECT_FALSE(w.spectrogram()->has_picture());
    EXPECT_EQ(w.spectrogram()->text(), PENDING);

    ASSERT_TRUE(released(6));
    ASSERT_TRUE(wait_until([&] { return w.spectrogram()->has_picture(); }));
    ASSERT_FALSE(w.spectrogram()->drawn().legend.empty());
    EXPECT_EQ(w.spectrogram()->drawn().legend.front().text, "-37");
    EXPECT_EQ(w.spectrogram()->drawn().legend.back().text, "-100");

    // The other pressings: the table with the current row and the badge's
    // deviation; a second note.
    ASSERT_TRUE(released(7));
    ASSERT_TRUE(wait_until([&] { return w.comparisons()->list_label()->text().contains(" (actual)"); }));
    EXPECT_FALSE(w.comparisons()->list_label()->isHidden());
    EXPECT_FALSE(w.dr_badge()->deviation_label()->isHidden());
    EXPECT_EQ(w.notes_list()->count(), 2);
    EXPECT_EQ(shown_text(w.interpretation_label()), PENDING);
    EXPECT_TRUE(w.busy());

    // Finished: the whole record.
    pipeline.release(2);
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_EQ(shown_text(w.interpretation_label()), QStringLiteral("Master con buena dinámica."));
    EXPECT_EQ(w.release_counter()->text(), "87%");
    EXPECT_TRUE(w.status_label()->text().isEmpty());
    EXPECT_TRUE(w.progress()->isHidden());
    EXPECT_EQ(w.loudness()->lufs()->caption_label()->text(), QStringLiteral("LUFS · LRA 6.1 LU"));
    EXPECT_EQ(shown_text(w.notes_list()), QStringLiteral("· Sin clave de AcoustID: identificación por huella omitida\n"
                                                         "· MusicBrainz no responde (tiempo agotado)"));
    for (QLabel* l : std::initializer_list<QLabel*>{w.album_value(), w.year_value(), w.label_value(), w.country_value(), w.media_value(),
                      w.rate_value(), w.dr_badge()->value_label(), w.loudness()->rms()->value_label()})
        EXPECT_NE(l->text(), PENDING);
    // The rows take their own look again.
    EXPECT_TRUE(w.year_value()->styleSheet().contains(TEXT));
}

// A lookup that reports nothing on the way still ends in a full report; a
// failing one clears every "calculando…".
TEST_F(Progress, SilentAndFailingLookups) {
    {
        MainWindow w([](const std::string& p) { return final_record(p); });
        w._start_lookup(QString::fromStdString(song_.string()));
        EXPECT_EQ(w.dr_badge()->value_label()->text(), PENDING);
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        EXPECT_EQ(w.dr_badge()->value_label()->text(), "DR 12");
        EXPECT_EQ(w.waveform()->text(), QString());
        EXPECT_EQ(w.notes_list()->count(), 2);
    }
    StagedLookup pipeline(pellora_test::report_stages(final_record(song_.string())));
    LookupFn staged = pipeline.fn();
    MainWindow w([&](const std::string& path, const lookup::LookupOptions& options) -> LookupResult {
        staged(path, options);
        throw std::runtime_error("sin memoria");
    });
    w._start_lookup(QString::fromStdString(song_.string()));
    pipeline.release(2);
    ASSERT_TRUE(wait_until([&] { return w.year_value()->text() == "1999"; }));
    pipeline.release(100);
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Error: sin memoria"));
    EXPECT_EQ(w.file_value()->text(), QStringLiteral("FLAC  ·  0.0 MB"));
    for (QLabel* l : std::initializer_list<QLabel*>{w.title_label(), w.album_value(), w.year_value(), w.rate_value(), w.dr_badge()->value_label(),
                      w.loudness()->lufs()->value_label()})
        EXPECT_EQ(l->text(), QStringLiteral("—"));
    EXPECT_EQ(w.waveform()->text(), QStringLiteral("Arrastra un archivo para ver la forma de onda"));
    EXPECT_TRUE(w.comparisons()->isHidden());
    EXPECT_TRUE(w.interpretation_label()->isHidden());
    EXPECT_TRUE(w.release_counter()->isHidden());
    EXPECT_TRUE(w.notes_list()->isHidden());
}

// The notes list: one line per note, small and muted, hidden without notes.
TEST_F(Progress, NotesList) {
    NotesList notes;
    EXPECT_TRUE(notes.isHidden());
    notes.set_notes({"MusicBrainz no responde (tiempo agotado)", "", "El archivo no se puede decodificar"},
                    "El archivo no se puede decodificar");
    EXPECT_FALSE(notes.isHidden());
    EXPECT_EQ(notes.count(), 1);
    EXPECT_EQ(notes.text(), QStringLiteral("· MusicBrainz no responde (tiempo agotado)"));
    EXPECT_EQ(notes.textFormat(), Qt::PlainText);
    EXPECT_TRUE(notes.styleSheet().contains(MUTED));
    notes.set_notes({});
    EXPECT_TRUE(notes.isHidden());

    for (bool with_notes : {true, false}) {
        MainWindow w([&](const std::string& p) {
            LookupResult r = final_record(p);
            r.notes = {};
            if (with_notes) r.notes = {"<b>Discogs</b> no responde", "MusicBrainz no responde (tiempo agotado)"};
            return r;
        });
        w._start_lookup(QString::fromStdString(song_.string()));
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        EXPECT_EQ(w.notes_list()->isHidden(), !with_notes);
        if (with_notes) {
            EXPECT_EQ(w.notes_list()->count(), 2);
            EXPECT_TRUE(w.notes_list()->text().startsWith(QStringLiteral("· <b>Discogs</b> no responde\n")));
        }
    }
}

// A file that no decoder reads: an error panel in place of the report, as
// soon as the file section says so and after the lookup; no "0.0 MB", no
// "0%", no "DRNA" on show. The next file gets its report again.
TEST_F(Progress, FileErrorInsteadOfAReport) {
    const std::string why = "El archivo no se puede decodificar";
    auto text_file = dir_ / "notes.flac";
    std::ofstream(text_file) << "just some text, not audio\n";
    for (bool progressive : {true, false}) {
        SCOPED_TRACE(progressive ? "progressive" : "at the end");
        auto failing = [&](LookupResult& r) {
            r.file_error = why;
            r.notes = {why, "Sin clave de AcoustID: identificación por huella omitida"};
            r.dr = "NA";
            r.codec = std::nullopt;
        };
        StagedLookup pipeline({StagedLookup::Stage{Section::file, failing, std::nullopt}});
        LookupFn staged = pipeline.fn();
        int calls = 0;
        MainWindow w([&](const std::string& path, const lookup::LookupOptions& options) {
            if (++calls > 1) return final_record(path);
            LookupResult r;
            if (progressive) {
                r = staged(path, options);
            } else {
                r.path = path;
                failing(r);
            }
            return r;
        });
        w.show();
        w._start_lookup(QString::fromStdString(text_file.string()));
        if (progressive) {
            pipeline.release();
            ASSERT_TRUE(wait_until([&] { return w.file_error_panel()->isVisible(); }));
            EXPECT_TRUE(w.busy());
            EXPECT_FALSE(w.report_area()->isVisible());
            pipeline.release();
        }
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        EXPECT_TRUE(w.file_error_panel()->isVisible());
        EXPECT_FALSE(w.report_area()->isVisible());
        EXPECT_EQ(w.file_error_panel()->reason_label()->text(), QString::fromStdString(why));
        EXPECT_EQ(w.file_error_panel()->path_label()->text(), QString::fromStdString(text_file.string()));
        EXPECT_TRUE(w.file_error_panel()->title_label()->styleSheet().contains(RED));
        // The other notes stay; the error is not said twice.
        EXPECT_EQ(w.notes_list()->count(), 1);
        EXPECT_TRUE(w.notes_list()->isVisible());
        EXPECT_TRUE(w.status_label()->text().isEmpty());

        w._start_lookup(QString::fromStdString(song_.string()));
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
        EXPECT_FALSE(w.file_error_panel()->isVisible());
        EXPECT_TRUE(w.report_area()->isVisible());
        EXPECT_EQ(w.dr_badge()->value_label()->text(), "DR 12");
    }
}
