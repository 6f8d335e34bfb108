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
        if (kept.size() == LIMIT) break;
        if (!path.isEmpty() && QFileInfo(path).isFile() && !kept.contains(path)) kept << path;
    }
    if (kept != stored) settings_->setValue(FILES_KEY, kept);
    return kept;
}

void RecentFiles::add(const QString& path) {
    if (!settings_ || path.isEmpty()) return;
    const QString absolute = QFileInfo(path).absoluteFilePath();
    QStringList list = settings_->value(FILES_KEY).toStringList();
    list.removeAll(absolute);
    list.prepend(absolute);
    while (list.size() > LIMIT) list.removeLast();
    settings_->setValue(FILES_KEY, list);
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
    return !folder.isEmpty() && QFileInfo(folder).isDir() ? folder : fallback;
}

void RecentFiles::set_last_folder(const QString& folder) {
    if (!settings_ || folder.isEmpty()) return;
    settings_->setValue(FOLDER_KEY, QDir(folder).absolutePath());
    settings_->sync();
}

}  // namespace pellora
