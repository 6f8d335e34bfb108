// Runs threads: the folder summary's workers.
//
// The folder DR summary dialog with its worker: listing, order, rows as they
// arrive, summary, errors, and measuring beside other dialogs.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <filesystem>
#include <fstream>
#include <atomic>
#include <chrono>
#include <map>
#include <cstdlib>
#include <thread>
#include <mutex>

#include "lookup/measuring/dr_value.h"
#include "pellora/folder_summary/folder_dr_dialog.h"
#include "pellora/workers/folder_dr_worker.h"
#include "tests/pellora/qt_app.h"
#include "tests/support/test_support.h"

using namespace pellora;
using pellora_test::wait_until;

namespace {

// The temporary stream closes at the end of the statement, so the one-byte file is on disk before
// the next line runs. Its content is not audio, which does not matter to tests that use a fake
// meter.
void touch(const std::filesystem::path& p) { std::ofstream(p) << "x"; }

// DR by file name, as a fake meter.
DrFn table_meter(std::map<std::string, std::string> drs) {
    // The table is captured by value because the returned function outlives this call. Only the
    // file name is the key, so a test need not know the temporary directory.
    return [drs](const std::string& path) {
        auto it = drs.find(std::filesystem::path(path).filename().string());
        // A name missing from the table counts as unmeasured, so table_meter({}) answers NA for
        // every file.
        return it == drs.end() ? std::string("NA") : it->second;
    };
}

// Googletest builds a new fixture object for each test, so no test sees another's files. dir_
// belongs to the fixture and therefore outlives the dialogs declared in a test body.
class Folder : public ::testing::Test {
protected:
    // Qt needs its application object before the first widget is constructed.
    void SetUp() override { pellora_test::qt_app(); }
    testsupport::TempDir dir_;
};

}  // namespace

TEST_F(Folder, ListsOnlyAudioFilesDirectlyInTheFolderSortedByCode) {
    // x.FLAC shows that the extension also matches in upper case. d.wav and e.flac.txt must be
    // left out, the second because only the last extension counts.
    for (const char* name : {"b.flac", "A.dsf", "x.FLAC", "c.dff", "d.wav", "e.flac.txt", "a.flac"})
        touch(dir_ / name);
    std::filesystem::create_directories(dir_ / "sub");
    touch(dir_ / "sub" / "inner.flac");
    // A directory with an audio extension: the name alone must not get it listed.
    std::filesystem::create_directories(dir_ / "folder.flac");
    auto names = FolderDRWorker::audio_files(dir_.path().string());
    // Names compare by character code: A (65) comes before a (97), and x.FLAC ends the list.
    EXPECT_EQ(names, (std::vector<std::string>{"A.dsf", "a.flac", "b.flac", "c.dff", "x.FLAC"}));
}

TEST_F(Folder, UnlistableFolderThrowsSpanishMessage) {
    touch(dir_ / "plain");
    // "plain" exists but is a regular file, so a missing path and a path of the wrong kind must
    // both throw.
    for (auto bad : {dir_ / "missing", dir_ / "plain"}) {
        try {
            FolderDRWorker::audio_files(bad.string());
            // Reached only when nothing was thrown. It records the failure and lets the loop go on
            // to the next path.
            ADD_FAILURE() << bad;
        } catch (const std::runtime_error& e) {
            // rfind with position 0 can match only at the start, so this is a prefix test and the
            // rest of the message may vary.
            EXPECT_EQ(std::string(e.what()).rfind("No se pudo leer la carpeta", 0), 0u) << e.what();
        }
    }
}

TEST_F(Folder, RowsSummaryAndSentence) {
    auto album = dir_ / "Night <Songs>";
    std::filesystem::create_directories(album);
    // cover.jpg lies beside the tracks and must not become a sixth row.
    for (const char* n : {"01 - Ada - Intro.flac", "02 - Ada - Blue.flac", "03 - Ada - Hours.flac",
                          "04 - Ada - Coda.flac", "05 - Ada - Bonus.dsf", "cover.jpg"})
        touch(album / n);
    FolderDRDialog dialog(QString::fromStdString(album.string()), nullptr,
                          table_meter({{"01 - Ada - Intro.flac", "8"},
                                       {"02 - Ada - Blue.flac", "11"},
                                       {"03 - Ada - Hours.flac", "11"},
                                       {"04 - Ada - Coda.flac", "12"},
                                       {"05 - Ada - Bonus.dsf", "NA"}}));
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Resumen dinámico del álbum"));
    // An assertion rather than an expectation, because the rows are read by index below and would
    // be missing if the wait timed out.
    ASSERT_TRUE(wait_until([&] { return dialog.finished(); }));
    ASSERT_EQ(dialog.rows().size(), 5u);
    // The row name has lost the track number, the artist and the extension.
    EXPECT_EQ(dialog.rows()[0].name, "Intro");
    EXPECT_EQ(dialog.rows()[4].dr, "NA");
    // The dialog is not shown here, so isVisible() would be false for every child. isHidden()
    // tells whether the widget itself was hidden.
    EXPECT_TRUE(dialog.busy_bar()->isHidden());
    EXPECT_FALSE(dialog.summary_label()->isHidden());
    const QString summary = dialog.summary_label()->text();
    EXPECT_TRUE(summary.contains(QStringLiteral("DR promedio: 10")));  // 10.5 -> 10
    // The range and the track count come from the four measured files; the NA file is left out of
    // both, and of the average.
    EXPECT_TRUE(summary.contains(QStringLiteral("(rango DR8–DR12, 4 tracks)")));
    // The unrounded mean is 10.5. Intro, with 8, lies 2.5 below it and is named; Coda, with 12,
    // lies only 1.5 above and is not.
    EXPECT_TRUE(summary.contains(QStringLiteral("Variación moderada entre pistas. Destacan: Intro.")));
    EXPECT_TRUE(dialog.table_label()->text().contains("DRNA"));
}

TEST_F(Folder, EveryFileNaGivesTableWithoutSummary) {
    touch(dir_ / "a.flac");
    touch(dir_ / "b.flac");
    FolderDRDialog dialog(QString::fromStdString(dir_.path().string()), nullptr, table_meter({}));
    ASSERT_TRUE(wait_until([&] { return dialog.finished(); }));
    EXPECT_TRUE(dialog.summary_label()->isHidden());
    // Files that could not be measured still keep their rows, one DRNA each.
    EXPECT_EQ(dialog.table_label()->text().count("DRNA"), 2);
}

TEST_F(Folder, EmptyOrUnlistableFolderShowsRedMessage) {
    // The folder can be listed but holds no audio, which gives another message than a folder that
    // cannot be read.
    touch(dir_ / "notes.txt");
    FolderDRDialog empty(QString::fromStdString(dir_.path().string()), nullptr, table_meter({}));
    ASSERT_TRUE(wait_until([&] { return empty.finished(); }));
    EXPECT_TRUE(empty.table_label()->text().contains(
        QStringLiteral("No se encontraron archivos FLAC o DSF en la carpeta.")));
    EXPECT_TRUE(empty.busy_bar()->isHidden());

    FolderDRDialog missing(QString::fromStdString((dir_ / "<gone>").string()), nullptr, table_meter({}));
    ASSERT_TRUE(wait_until([&] { return missing.finished(); }));
    // The message names only the last part of the path, escaped, because the label's text is
    // markup and <gone> would otherwise be taken for a tag.
    EXPECT_TRUE(missing.table_label()->text().contains(QStringLiteral("No se pudo leer la carpeta &lt;gone&gt;")));
    EXPECT_TRUE(missing.summary_label()->isHidden());
}

TEST_F(Folder, ClosingTheDialogMidwayStopsAfterTheCurrentFile) {
    // Fifty files at 20 ms each leave plenty of work undone when the second row arrives.
    for (int i = 0; i < 50; ++i) touch(dir_ / ("t" + std::to_string(100 + i) + ".flac"));
    // Declared outside the dialog's block because the meter holds a reference to it until the
    // dialog's destructor has waited for the worker.
    std::atomic<int> measured{0};
    {
        FolderDRDialog dialog(QString::fromStdString(dir_.path().string()), nullptr, [&](const std::string&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            ++measured;
            return std::string("10");
        });
        dialog.show();
        ASSERT_TRUE(wait_until([&] { return dialog.rows().size() >= 2; }));
        dialog.close();  // hides only: the worker goes on
        EXPECT_FALSE(dialog.finished());
    }  // destroyed: interrupts and waits
    // Read after the destructor, so the count no longer changes. A destructor that let the whole
    // folder run would leave 50 here.
    EXPECT_LT(measured.load(), 50);
    // Runs whatever is still queued once the dialog is gone; a late row must not reach a destroyed
    // dialog.
    QCoreApplication::processEvents();
}

// The real DR bridge on synthesised files, two dialogs side by side.
TEST_F(Folder, MeasuresRealFilesInTwoDialogsAtOnce) {
    auto a = dir_ / "a";
    auto b = dir_ / "b";
    std::filesystem::create_directories(a);
    std::filesystem::create_directories(b);
    testsupport::Tone tone;
    tone.seconds = 3;
    ASSERT_TRUE(testsupport::synth(a / "01 - Sine.flac", tone));
    tone.wave = "square";
    ASSERT_TRUE(testsupport::synth(b / "01 - Square.flac", tone));
    // One byte is no FLAC stream, so the real meter must answer NA for this file without spoiling
    // the Sine or Square results.
    touch(b / "02 - Broken.flac");
    // No meter is passed, so these dialogs use their default one. Both are alive before the wait,
    // so their measuring can overlap.
    FolderDRDialog first(QString::fromStdString(a.string()));
    FolderDRDialog second(QString::fromStdString(b.string()));
    ASSERT_TRUE(wait_until([&] { return first.finished() && second.finished(); }, std::chrono::minutes(2)));
    ASSERT_EQ(first.rows().size(), 1u);
    ASSERT_EQ(second.rows().size(), 2u);
    EXPECT_EQ(first.rows()[0].name, "Sine");
    EXPECT_NE(first.rows()[0].dr, "NA");
    EXPECT_EQ(second.rows()[1].dr, "NA");
    EXPECT_FALSE(first.summary_label()->isHidden());
}

namespace {

// With PELLORA_GRAB_DIR set, saves a picture of the dialog there, to look at.
void maybe_grab(QWidget& widget, const QString& name) {
    // Unset and empty both mean no picture, so an ordinary run writes nothing.
    const char* dir = std::getenv("PELLORA_GRAB_DIR");
    if (dir && *dir) widget.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/") + name, "PNG");
}

// A fake meter that measures a file only when the test lets it: file i (in
// name order) waits until `released` exceeds i.
struct GatedMeter {
    // Atomic because the test thread raises it while the meter reads it on a worker.
    std::atomic<int> released{0};
    // Must be filled before the dialog is built. From then on it is only read, so it needs no
    // lock.
    std::map<std::string, int> order;
    DrFn fn() {
        // Holds a pointer to the meter, which must therefore be declared before the dialog and
        // destroyed after it.
        return [this](const std::string& path) {
            const int i = order.at(std::filesystem::path(path).filename().string());
            while (released.load() <= i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // The DR follows from the place in the order: the first file gives 10, the second 11,
            // the third 12.
            return std::to_string(10 + i);
        };
    }
};

}  // namespace

TEST_F(Folder, CountsAndFillsRowByRowAsFilesFinish) {
    GatedMeter meter;
    const char* names[] = {"01 - Uno.flac", "02 - Dos.flac", "03 - Tres.flac"};
    for (int i = 0; i < 3; ++i) {
        touch(dir_ / names[i]);
        meter.order[names[i]] = i;
    }
    FolderDRDialog dialog(QString::fromStdString(dir_.path().string()), nullptr, meter.fn());
    ASSERT_TRUE(wait_until([&] { return !dialog.progress_label()->isHidden(); }));
    // The meter holds back the first file, so the total is known here while nothing has been
    // measured.
    EXPECT_EQ(dialog.progress_label()->text(), QStringLiteral("0 / 3"));
    EXPECT_FALSE(dialog.copy_button()->isEnabled());
    EXPECT_FALSE(dialog.save_button()->isEnabled());
    for (int i = 1; i <= 3; ++i) {
        // Releases exactly one more file: with 1, file 0 passes because 1 <= 0 is false, while
        // file 1 waits because 1 <= 1 holds.
        meter.released = i;
        ASSERT_TRUE(wait_until([&] { return dialog.rows().size() == static_cast<size_t>(i); }));
        EXPECT_EQ(dialog.progress_label()->text(), QStringLiteral("%1 / 3").arg(i));
        EXPECT_EQ(dialog.busy_bar()->maximum(), 3);
        EXPECT_EQ(dialog.busy_bar()->value(), i);
        // The table holds the rows measured so far, and no later one.
        EXPECT_TRUE(dialog.table_label()->text().contains(QString::fromStdString(dialog.rows().back().name)));
        // Only the first two rounds can check this, since the third file is measured in the last
        // one.
        if (i < 3) {
            EXPECT_FALSE(dialog.table_label()->text().contains(QStringLiteral("Tres")));
        }
        EXPECT_TRUE(dialog.copy_button()->isEnabled());
        // After the last row the end of the run may or may not have arrived yet, so round three
        // makes no claim about it.
        if (i < 3) {
            EXPECT_FALSE(dialog.finished());
        }
        if (i == 2) {
            dialog.show();
            QCoreApplication::processEvents();
            maybe_grab(dialog, QStringLiteral("folder_running.png"));
        }
    }
    ASSERT_TRUE(wait_until([&] { return dialog.finished(); }));
    maybe_grab(dialog, QStringLiteral("folder_done.png"));
    // Hiding the label does not clear its text, so the final count can still be read.
    EXPECT_EQ(dialog.progress_label()->text(), QStringLiteral("3 / 3"));
    EXPECT_TRUE(dialog.progress_label()->isHidden());
    EXPECT_EQ(dialog.rows()[2].file, "03 - Tres.flac");
}

TEST_F(Folder, CopiesAndSavesAsTextOrCsv) {
    // A comma and quotes in the folder name must reach the text heading unchanged.
    auto album = dir_ / "Live, \"Best\"";
    std::filesystem::create_directories(album);
    for (const char* n : {"01 - Hola, mundo.flac", "02 - Dice \"sí\".flac", "03 - Fin.flac"}) touch(album / n);
    // 03 - Fin.flac is missing from the table and so becomes the NA row.
    FolderDRDialog dialog(QString::fromStdString(album.string()), nullptr,
                          table_meter({{"01 - Hola, mundo.flac", "12"}, {"02 - Dice \"sí\".flac", "13"}}));
    ASSERT_TRUE(wait_until([&] { return dialog.finished(); }));

    dialog.copy_to_clipboard();
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_EQ(copied, dialog.summary_text());
    EXPECT_TRUE(copied.startsWith(QStringLiteral("Resumen dinámico del álbum: Live, \"Best\"\n")));
    EXPECT_TRUE(copied.contains(QStringLiteral("01  Hola, mundo  DR12\n")));
    // Names are padded to the longest one, "Hola, mundo" with 11 characters, plus two blanks, so
    // "Fin" is followed by ten.
    EXPECT_TRUE(copied.contains(QStringLiteral("03  Fin          DRNA\n")));
    // The mean of 12 and 13 is 12.5, which rounds to the even 12.
    EXPECT_TRUE(copied.contains(QStringLiteral("DR promedio: 12  (rango DR12–DR13, 2 tracks)\n")));

    // The extension picks the format whatever its case, and an empty string returned means
    // success.
    EXPECT_EQ(dialog.save_to(QString::fromStdString((dir_ / "out.CSV").string())), QString());
    EXPECT_EQ(testsupport::read_file(dir_ / "out.CSV"),
              "#,Track,File,DR\r\n"
              "1,\"Hola, mundo\",\"01 - Hola, mundo.flac\",12\r\n"
              "2,\"Dice \"\"sí\"\"\",\"02 - Dice \"\"sí\"\".flac\",13\r\n"
              "3,Fin,03 - Fin.flac,NA\r\n");
    EXPECT_EQ(dialog.save_to(QString::fromStdString((dir_ / "out.txt").string())), QString());
    // The text file and the clipboard hold the same text.
    EXPECT_EQ(QString::fromStdString(testsupport::read_file(dir_ / "out.txt")), copied);
    EXPECT_TRUE(dialog.note_label()->text().startsWith(QStringLiteral("Guardado en ")));

    // A place that cannot be written says why and leaves nothing behind.
    const auto bad = dir_ / "no-such-folder" / "out.csv";
    // The parent folder does not exist, so the file cannot be opened for writing.
    const QString why = dialog.save_to(QString::fromStdString(bad.string()));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(std::filesystem::exists(bad));
    EXPECT_TRUE(dialog.note_label()->text().startsWith(QStringLiteral("No se pudo guardar out.csv: ")));
}
