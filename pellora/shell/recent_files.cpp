/*
 * Keeps the recent paths and a few window settings in one INI file, through a single QSettings
 * object that all the methods share. When the settings folder cannot be had, that pointer stays
 * null: readers then answer with empty values, 0 or the caller's fallback, and writers return
 * without doing anything. The explicit changes are synced at once, so they survive a later crash,
 * while the pruning in files() is left to QSettings' own delayed write.
 */
#include "pellora/shell/recent_files.h"

#include <QDir>
#include <QFileInfo>
#include <QtGlobal>
#include <filesystem>

#include "lookup/services/settings.h"

namespace pellora {
namespace {

const QString FILES_KEY = QStringLiteral("recent_files");
const QString FOLDER_KEY = QStringLiteral("last_folder");
const QString GEOMETRY_KEY = QStringLiteral("window/geometry");
const QString TAB_KEY = QStringLiteral("window/picture_tab");

}  // namespace

RecentFiles::RecentFiles() {
    try {
        const std::filesystem::path file = lookup::config_dir() / "window.ini";
        settings_ = std::make_unique<QSettings>(QString::fromStdString(file.string()), QSettings::IniFormat);
    } catch (const std::filesystem::filesystem_error& e) {
        qWarning("los archivos recientes no se guardan: %s", e.what());
    }
}

RecentFiles::~RecentFiles() = default;

QStringList RecentFiles::files() {
    if (!settings_) return {};
    const QStringList stored = settings_->value(FILES_KEY).toStringList();
    QStringList kept;
    for (const QString& path : stored) {
        // Checked before the path is looked at, so the scan ends once LIMIT entries are kept, and
        // whatever follows them leaves the stored list too.
        if (kept.size() == LIMIT) break;
        if (!path.isEmpty() && QFileInfo(path).isFile() && !kept.contains(path)) kept << path;
    }
    // An unchanged list is not written back. A path on a drive that is not mounted counts as gone
    // and does not return by itself.
    if (kept != stored) settings_->setValue(FILES_KEY, kept);
    return kept;
}

void RecentFiles::add(const QString& path) {
    if (!settings_ || path.isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = settings_->value(FILES_KEY).toStringList();
    // Removing before prepending keeps each path once: adding c to [a, b, c] gives [c, a, b].
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > LIMIT) list.removeLast();
    settings_->setValue(FILES_KEY, list);
    settings_->sync();
}

void RecentFiles::remove(const QString& path) {
    if (!settings_ || path.isEmpty()) return;
    QStringList list = settings_->value(FILES_KEY).toStringList();
    // add() stores absolute paths, so the absolute form goes as well as the spelling given.
    list.removeAll(path);
    list.removeAll(QFileInfo(path).absoluteFilePath());
    settings_->setValue(FILES_KEY, list);
    settings_->sync();
}

void RecentFiles::clear_files() {
    if (!settings_) return;
    settings_->remove(FILES_KEY);
    settings_->sync();
}

void RecentFiles::clear() {
    if (!settings_) return;
    settings_->remove(FILES_KEY);
    settings_->remove(FOLDER_KEY);
    settings_->sync();
}

QString RecentFiles::start_folder(const QString& fallback) const {
    if (!settings_) return fallback;
    const QString folder = settings_->value(FOLDER_KEY).toString();
    // A missing folder stays stored, so it is used again if it reappears.
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void RecentFiles::set_last_folder(const QString& folder) {
    if (!settings_ || folder.isEmpty()) return;
    settings_->setValue(FOLDER_KEY, QDir(folder).absolutePath());
    settings_->sync();
}

QByteArray RecentFiles::geometry() const {
    return settings_ ? settings_->value(GEOMETRY_KEY).toByteArray() : QByteArray();
}

void RecentFiles::set_geometry(const QByteArray& geometry) {
    if (!settings_) return;
    settings_->setValue(GEOMETRY_KEY, geometry);
    settings_->sync();
}

int RecentFiles::picture_tab() const { return settings_ ? settings_->value(TAB_KEY, 0).toInt() : 0; }

void RecentFiles::set_picture_tab(int index) {
    if (!settings_) return;
    settings_->setValue(TAB_KEY, index);
    settings_->sync();
}

}  // namespace pellora
