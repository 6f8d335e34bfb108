// Qt's own texts (file dialogs, standard buttons, context menus) in Spanish,
// like the rest of the window: Qt's translation catalogue "qtbase_es" from
// the Qt installation's translations folder.
#pragma once

#include <QString>

class QCoreApplication;

namespace pellora {

// Installs the catalogue on `app` (which owns it from then on). Returns an
// empty text when it is in place, else why not (the file is missing or
// unreadable), for a line on standard error.
QString install_qt_spanish(QCoreApplication& app);

}  // namespace pellora
