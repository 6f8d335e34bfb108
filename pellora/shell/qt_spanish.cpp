/*
 * Loads Qt's own Spanish texts from Qt's translations folder and returns an empty string on
 * success, or a Spanish reason on failure.
 */
#include "pellora/shell/qt_spanish.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace pellora {

QString install_qt_spanish(QCoreApplication& app) {
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral("qtbase_es"), folder)) {
        delete translator;
        return QStringLiteral("no se encontró qtbase_es.qm en %1 (paquete qt6-translations-l10n)").arg(folder);
    }
    // Qt returns false for a translator without contents; one that is installed stays owned by the
    // app.
    if (!QCoreApplication::installTranslator(translator)) {
        delete translator;
        return QStringLiteral("el catálogo qtbase_es de %1 está vacío").arg(folder);
    }
    return {};
}

}  // namespace pellora
