/*
 * Builds the menu bar and turns its entries into signals, leaving the work to whoever connects to
 * them; only clearing the recent files is done here, on the shared store. The recent entries are
 * replaced as a block by rebuild_recent(), which runs at construction, whenever the file menu is
 * about to show and after a clearing. The busy state is remembered so that entries built during a
 * lookup start out disabled. The about text and its dialog are free functions that use none of
 * this state.
 */
#include "pellora/shell/window_menus.h"

#include <QApplication>
#include <QPushButton>
#include <QDir>
#include <QFileInfo>
#include <QKeySequence>
#include <QMessageBox>

#include "pellora/shell/recent_files.h"
#include "pellora_version.h"

namespace pellora {
namespace {

// NoRole keeps each entry in the menu it was added to; on macOS Qt may otherwise move entries to
// the application menu, judging by their text.
QAction* add_entry(QMenu* menu, const QString& text, const QString& shortcut) {
    QAction* action = menu->addAction(text);
    if (!shortcut.isEmpty()) action->setShortcut(QKeySequence(shortcut));
    action->setMenuRole(QAction::NoRole);
    return action;
}

// "song.flac  —  Album folder"; "&" would read as a mnemonic.
QString recent_text(int index, const QString& path) {
    // Index 0 with "/music/Blue/R&B.flac" gives "1  R&&B.flac  —  Blue". The two names go in
    // through one arg() call, so a "%1" or "%2" inside a file name is not taken for a placeholder.
    const QFileInfo info(path);
    QString text = QStringLiteral("%1  %2  —  %3").arg(index + 1).arg(info.fileName(), info.dir().dirName());
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

}  // namespace

WindowMenus::WindowMenus(QMenuBar* bar, RecentFiles& recent, QObject* parent) : QObject(parent), store_(recent) {
    // "&" marks each entry's Alt letter.
    file_ = bar->addMenu(QStringLiteral("&Archivo"));
    open_file_ = add_entry(file_, QStringLiteral("&Abrir archivo…"), QStringLiteral("Ctrl+O"));
    file_->addSeparator();
    copy_report_ = add_entry(file_, QStringLiteral("C&opiar informe"), QStringLiteral("Ctrl+Shift+C"));
    copy_report_->setObjectName(QStringLiteral("copy_report"));
    stop_ = add_entry(file_, QStringLiteral("&Detener análisis"), QStringLiteral("Esc"));
    // Only set_busy(true) enables it, so Esc does nothing here while no lookup runs.
    stop_->setEnabled(false);
    file_->addSeparator();
    // A fixed anchor: the recent entries are inserted before this separator, which keeps them
    // above the clear entry however often they are rebuilt.
    recent_end_ = file_->addSeparator();
    clear_recent_ = add_entry(file_, QStringLiteral("&Borrar la lista"), QString());
    clear_recent_->setToolTip(QStringLiteral("Olvida los archivos recientes"));
    file_->addSeparator();
    quit_ = add_entry(file_, QStringLiteral("&Salir"), QStringLiteral("Ctrl+Q"));
    file_->setToolTipsVisible(true);
    connect(open_file_, &QAction::triggered, this, &WindowMenus::open_file);
    connect(copy_report_, &QAction::triggered, this, &WindowMenus::copy_report);
    connect(stop_, &QAction::triggered, this, &WindowMenus::stop);
    // The store and the menu are both up to date before the signal goes out, so a slot that reads
    // either sees the empty list.
    connect(clear_recent_, &QAction::triggered, this, [this] {
        store_.clear_files();
        rebuild_recent();
        emit recent_changed();
    });
    connect(quit_, &QAction::triggered, this, &WindowMenus::quit);
    // Picks up changes made to the store from elsewhere, and drops files that have since
    // disappeared from the disk.
    connect(file_, &QMenu::aboutToShow, this, &WindowMenus::rebuild_recent);

    QMenu* app = bar->addMenu(QStringLiteral("&Pellora"));
    QAction* prefs = add_entry(app, QStringLiteral("&Preferencias…"), QStringLiteral("Ctrl+,"));
    connect(prefs, &QAction::triggered, this, &WindowMenus::preferences);

    // Whole-folder tools; "Archivo" stays with single files.
    tools_ = bar->addMenu(QStringLiteral("&Herramientas"));
    open_folder_ = add_entry(tools_, QStringLiteral("Abrir &carpeta…"), QStringLiteral("Ctrl+Shift+O"));
    connect(open_folder_, &QAction::triggered, this, &WindowMenus::open_folder);
    collection_ = add_entry(tools_, QStringLiteral("&Colección…"), QStringLiteral("Ctrl+Shift+L"));
    collection_->setObjectName(QStringLiteral("collection"));
    connect(collection_, &QAction::triggered, this, &WindowMenus::open_collection);

    QMenu* help = bar->addMenu(QStringLiteral("A&yuda"));
    QAction* about_entry = add_entry(help, QStringLiteral("&Acerca de Pellora"), QString());
    connect(about_entry, &QAction::triggered, this, &WindowMenus::about);

    // Gives the recent entries and the state of the clear entry a valid start before the menu is
    // first opened.
    rebuild_recent();
}

void WindowMenus::rebuild_recent() {
    // removeAction only detaches the action. Its deletion is deferred, so a rebuild reached from
    // an entry's own triggered signal does not destroy the sender while it is still emitting.
    for (QAction* action : recent_) {
        file_->removeAction(action);
        action->deleteLater();
    }
    recent_.clear();
    const QStringList files = store_.files();
    clear_recent_->setEnabled(!files.isEmpty());
    if (files.isEmpty()) {
        // The placeholder joins recent_ so that the next rebuild removes it. It carries no data,
        // which is how set_busy() tells it from a file entry.
        auto* none = new QAction(QStringLiteral("Sin archivos recientes"), file_);
        none->setEnabled(false);
        file_->insertAction(recent_end_, none);
        recent_ << none;
        return;
    }
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        auto* action = new QAction(recent_text(i, path), file_);
        action->setData(path);
        action->setToolTip(path);
        action->setEnabled(!busy_);
        // The path is captured by value, because the list it comes from ends with this call.
        connect(action, &QAction::triggered, this, [this, path] { emit open_recent(path); });
        file_->insertAction(recent_end_, action);
        recent_ << action;
    }
}

// Covers opening a file, stopping and the recent files; the folder, collection and clear entries
// keep their state. The test for data keeps the placeholder disabled when a lookup ends.
void WindowMenus::set_busy(bool busy) {
    busy_ = busy;
    open_file_->setEnabled(!busy);
    stop_->setEnabled(busy);
    for (QAction* action : recent_)
        if (action->data().isValid()) action->setEnabled(!busy);
}

QString about_text() {
    // The one version of the whole project, as the package and the
    // software centre's entry give it.
    const QString title = QStringLiteral("<b>Pellora</b> ") + QStringLiteral(PELLORA_VERSION).toHtmlEscaped();
    return title + QStringLiteral(
                       "<p>Inspector de archivos FLAC y DSF: identifica la edición a la que pertenece la "
                       "grabación, mide su rango dinámico (DR) y su sonoridad, y lo compara con otras "
                       "ediciones del mismo álbum.</p>");
}

void show_about(QWidget* parent) {
    QMessageBox box(parent);
    box.setWindowTitle(QStringLiteral("Acerca de Pellora"));
    // about_text() returns HTML, so the format is stated instead of being left for the box to
    // detect.
    box.setTextFormat(Qt::RichText);
    box.setText(about_text());
    if (const QIcon icon = QApplication::windowIcon(); !icon.isNull()) box.setIconPixmap(icon.pixmap(64, 64));
    box.setStandardButtons(QMessageBox::Close);
    // The button exists only once setStandardButtons has run. Setting its text here makes it
    // Spanish even without Qt's translation catalogue.
    box.button(QMessageBox::Close)->setText(QStringLiteral("&Cerrar"));
    box.exec();
}

}  // namespace pellora
