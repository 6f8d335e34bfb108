/*
 * Keeps the path of the index under one key of an INI file, opened anew for each read or write, so
 * no state is held between calls. A filesystem error on the way is logged and not passed on: the
 * reader then gives the default path, and the writer leaves the choice unsaved.
 */
#include "pellora/collection/collection_settings.h"

#include <QSettings>
#include <QString>

#include "collection/collection.h"
#include "lookup/services/settings.h"

namespace pellora {

namespace {

const QString INDEX_KEY = QStringLiteral("collection/index");

QString settings_file() { return QString::fromStdString((lookup::config_dir() / "window.ini").string()); }

}  // namespace

std::filesystem::path collection_index_path() {
    try {
        const QString stored = QSettings(settings_file(), QSettings::IniFormat).value(INDEX_KEY).toString();
        // An empty or absent value means that no place was chosen.
        if (!stored.isEmpty()) return std::filesystem::path(stored.toStdString());
    } catch (const std::filesystem::filesystem_error& e) {
        qWarning("no se pudo leer dónde está el índice: %s", e.what());
    }
    return collection::default_index_path();
}

void set_collection_index_path(const std::filesystem::path& path) {
    try {
        QSettings settings(settings_file(), QSettings::IniFormat);
        if (path.empty())
            settings.remove(INDEX_KEY);
        else
            settings.setValue(INDEX_KEY, QString::fromStdString(path.string()));
        settings.sync();
    } catch (const std::filesystem::filesystem_error& e) {
        qWarning("no se pudo guardar dónde está el índice: %s", e.what());
    }
}

}  // namespace pellora
