// The menu bar: "Archivo" with the open entry, the ten most recent files
// and "Salir"; "Herramientas → Abrir carpeta…"; "Ayuda → Acerca de Pellora";
// the open dialogs' last folder.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "pellora/shell/main_window.h"
#include "pellora/shell/recent_files.h"
#include "pellora/shell/window_menus.h"
#include "pellora_version.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/window_fakes.h"
#include "tests/support/test_support.h"

using namespace pellora;
using pellora_test::wait_until;

namespace {

class Menus : public ::testing::Test {
protected:
    void SetUp() override {
        pellora_test::qt_app();
        RecentFiles().clear();
    }
    void TearDown() override { RecentFiles().clear(); }

    // Files track01.flac … trackNN.flac in the test's folder.
    std::vector<QString> make_files(int n) {
        std::vector<QString> out;
        for (int i = 1; i <= n; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "track%02d.flac", i);
            auto path = dir_ / name;
            std::ofstream(path) << "fLaC";
            out.push_back(QString::fromStdString(path.string()));
        }
        return out;
    }

    testsupport::TempDir dir_;
};

QStringList paths_of(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << a->data().toString();
    return out;
}

}  // namespace

TEST_F(Menus, RecentFilesKeepTheTenLatestFirst) {
    const auto files = make_files(12);
    RecentFiles recent;
    EXPECT_TRUE(recent.files().isEmpty());
    for (const QString& f : files) recent.add(f);
    QStringList expected;
    for (int i = 11; i >= 2; --i) expected << files[i];
    EXPECT_EQ(recent.files(), expected);
    EXPECT_EQ(RecentFiles().files(), expected);  // kept between runs

    // Opening one again moves it to the front, once.
    recent.add(files[5]);
    QStringList moved = expected;
    moved.removeAll(files[5]);
    moved.prepend(files[5]);
    EXPECT_EQ(recent.files(), moved);

    // A file that has gone is dropped, and the stored list forgets it.
    std::filesystem::remove(files[11].toStdString());
    moved.removeAll(files[11]);
    EXPECT_EQ(recent.files(), moved);
    EXPECT_EQ(RecentFiles().files().size(), 9);
}

TEST_F(Menus, LastFolderOfTheOpenDialogs) {
    RecentFiles recent;
    EXPECT_EQ(recent.start_folder("/fallback"), "/fallback");
    const QString folder = QString::fromStdString(dir_.path().string());
    recent.set_last_folder(folder);
    EXPECT_EQ(RecentFiles().start_folder("/fallback"), QFileInfo(folder).absoluteFilePath());
    recent.set_last_folder(QString::fromStdString((dir_ / "gone").string()));
    EXPECT_EQ(recent.start_folder(QString()), QString());
}

// Each lookup puts its file first in "Archivo"; ten at most; an entry opens
// its file; while a lookup runs nothing else can be opened.
TEST_F(Menus, RecentEntriesInTheFileMenu) {
    const auto files = make_files(11);
    pellora_test::Gate gate;
    bool hold = false;
    MainWindow w([&](const std::string& p) {
        if (hold) gate.wait();
        return pellora_test::full_record(p);
    });
    WindowMenus* menus = w.menus();
    ASSERT_EQ(menus->recent_actions().size(), 1);
    EXPECT_EQ(menus->recent_actions()[0]->text(), QStringLiteral("Sin archivos recientes"));
    EXPECT_FALSE(menus->recent_actions()[0]->isEnabled());

    for (const QString& f : files) {
        w._start_lookup(f);
        ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    }
    QStringList expected;
    for (int i = 10; i >= 1; --i) expected << files[i];
    EXPECT_EQ(paths_of(menus->recent_actions()), expected);
    EXPECT_EQ(menus->recent_actions()[0]->text(), QStringLiteral("1  track11.flac  —  ") + QFileInfo(files[10]).dir().dirName());
    EXPECT_TRUE(menus->recent_actions()[9]->text().startsWith(QStringLiteral("10  track02.flac")));
    // The entries sit between the open entries and "Salir".
    const QList<QAction*> all = menus->file_menu()->actions();
    EXPECT_LT(all.indexOf(menus->open_file_action()), all.indexOf(menus->recent_actions().first()));
    EXPECT_GT(all.indexOf(menus->quit_action()), all.indexOf(menus->recent_actions().last()));

    // Choosing the fifth entry looks that file up and moves it first.
    hold = true;
    menus->recent_actions()[4]->trigger();
    ASSERT_TRUE(w.busy());
    EXPECT_EQ(w.path_label()->text(), files[6]);
    EXPECT_EQ(paths_of(menus->recent_actions()).first(), files[6]);
    for (QAction* a : menus->recent_actions()) EXPECT_FALSE(a->isEnabled());
    EXPECT_FALSE(menus->open_file_action()->isEnabled());
    EXPECT_TRUE(menus->open_folder_action()->isEnabled());  // the folder summary runs beside a lookup
    gate.open();
    ASSERT_TRUE(wait_until([&] { return !w.busy(); }));
    for (QAction* a : menus->recent_actions()) EXPECT_TRUE(a->isEnabled());
    EXPECT_TRUE(menus->open_file_action()->isEnabled());

    // A file missing by the time the menu opens is not offered.
    std::filesystem::remove(files[6].toStdString());
    emit menus->file_menu()->aboutToShow();
    EXPECT_EQ(menus->recent_actions().size(), 9);
    EXPECT_FALSE(paths_of(menus->recent_actions()).contains(files[6]));
}

TEST_F(Menus, AboutNamesTheProgramAndTheProjectVersion) {
    const QString text = about_text();
    EXPECT_TRUE(text.startsWith(QStringLiteral("<b>Pellora</b> " PELLORA_VERSION "<p>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("rango dinámico")));
}
