// What the window remembers between runs: the files opened most recently,
// the folder the open dialogs were last in, the window's size and place and
// its picture tab. Kept in "window.ini" beside
// the program's other settings.
#pragma once

#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>

namespace pellora {

class RecentFiles {
public:
    static constexpr int LIMIT = 10;

    RecentFiles();
    ~RecentFiles();

    // Most recent first, at most LIMIT, only files that still exist (the
    // stored list forgets the others).
    QStringList files();
    // Puts `path` first (once) and keeps the LIMIT most recent.
    void add(const QString& path);
    // Takes `path` off the list.
    void remove(const QString& path);
    // "Borrar la lista": the files are forgotten.
    void clear_files();
    // The files and the last folder are forgotten.
    void clear();

    // Where an open dialog starts: the last folder used when it still
    // exists, else `fallback`.
    QString start_folder(const QString& fallback) const;
    void set_last_folder(const QString& folder);

    // The main window's size and place (QWidget::saveGeometry) and the
    // picture tab last on show; empty and 0 when never saved.
    QByteArray geometry() const;
    void set_geometry(const QByteArray& geometry);
    int picture_tab() const;
    void set_picture_tab(int index);

private:
    // Null when the settings folder cannot be made; nothing is kept then.
    std::unique_ptr<QSettings> settings_;
};

}  // namespace pellora
