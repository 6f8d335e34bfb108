// The main window's menu bar: "Archivo" (open a file, copy the report, stop
// the analysis, the recent files, quit), "Pellora" (preferences),
// "Herramientas" (the folder DR summary, the collection) and "Ayuda"
// (about). Every menu and entry has its Alt letter.
#pragma once

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QObject>
#include <QString>

namespace pellora {

class RecentFiles;

class WindowMenus : public QObject {
    Q_OBJECT
public:
    // Fills `bar`; the recent entries are read from `recent` each time the
    // "Archivo" menu opens.
    WindowMenus(QMenuBar* bar, RecentFiles& recent, QObject* parent = nullptr);

    // Re-reads the recent files into the "Archivo" menu.
    void rebuild_recent();
    // While a lookup runs no other file can be opened.
    void set_busy(bool busy);

    QMenu* file_menu() const { return file_; }
    QAction* open_file_action() const { return open_file_; }
    QAction* open_folder_action() const { return open_folder_; }
    QAction* quit_action() const { return quit_; }
    QAction* copy_report_action() const { return copy_report_; }
    QAction* stop_action() const { return stop_; }
    QAction* clear_recent_action() const { return clear_recent_; }
    QMenu* tools_menu() const { return tools_; }
    QAction* collection_action() const { return collection_; }
    // The recent-file entries on show, most recent first.
    QList<QAction*> recent_actions() const { return recent_; }

signals:
    void open_file();
    void open_folder();
    void open_recent(const QString& path);
    void copy_report();
    void stop();
    // "Borrar la lista" has emptied the recent files.
    void recent_changed();
    void preferences();
    // "Herramientas → Colección…"
    void open_collection();
    void about();
    void quit();

private:
    RecentFiles& store_;
    QMenu* file_ = nullptr;
    QAction* open_file_ = nullptr;
    QAction* open_folder_ = nullptr;
    QAction* recent_end_ = nullptr;  // the separator after the recent entries
    QAction* quit_ = nullptr;
    QAction* copy_report_ = nullptr;
    QAction* stop_ = nullptr;
    QAction* clear_recent_ = nullptr;
    QMenu* tools_ = nullptr;
    QAction* collection_ = nullptr;
    QList<QAction*> recent_;
    bool busy_ = false;
};

// "Ayuda → Acerca de Pellora": name, version and what the program does.
QString about_text();
void show_about(QWidget* parent);

}  // namespace pellora
