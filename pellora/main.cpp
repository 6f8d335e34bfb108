// Pellora: drop a FLAC or DSF file, see its whole report.
#include <QApplication>
#include <QLibraryInfo>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <QMessageLogContext>
#include <QStringList>

#include "lookup/services/settings.h"
#include "pellora/folder_summary/folder_dr_dialog.h"
#include "pellora/shell/main_window.h"
#include "pellora/shell/qt_spanish.h"
#include "pellora/shell/start_args.h"
#include "pellora/look/style.h"
#include "pellora_version.h"
#include "common/interrupt_cleanup.h"

namespace {

// Qt finds its platform plug-ins through this variable; a value the user set
// is kept. Outside a packaged application the default is the plug-ins
// folder of the Qt installation we were built against.
void default_platform_plugin_path() {
    if (std::getenv("QT_QPA_PLATFORM_PLUGIN_PATH")) return;
    const QString folder = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms");
    ::setenv("QT_QPA_PLATFORM_PLUGIN_PATH", folder.toLocal8Bit().constData(), 0);
}

std::string env_or_empty(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// While the QApplication is made, Qt's messages are held back: when the
// platform plug-in cannot start (no display it can reach), Qt would print
// several lines and abort; the user gets one line and status 1 instead.
// Messages of a start that works are printed afterwards as they came.
QStringList held_messages;

void hold_start_messages(QtMsgType type, const QMessageLogContext&, const QString& message) {
    if (type == QtFatalMsg) {
        QString why = held_messages.isEmpty() ? message : held_messages.first();
        why.replace(QLatin1Char('\n'), QLatin1Char(' '));
        std::fprintf(stderr, "pellora: no se puede abrir la ventana: %s\n", why.trimmed().toLocal8Bit().constData());
        std::_Exit(1);
    }
    held_messages << message;
}

// Saves a picture of the whole window once the report is filled (or at
// once when there is no file), then ends the program. With `whole_screen`
// the picture is of the screen, to show where the window opened.
void arm_screenshot(pellora::MainWindow& window, const QString& out, bool has_file, bool whole_screen) {
    auto save = [&window, out, whole_screen] {
        QTimer::singleShot(400, &window, [&window, out, whole_screen] {
            QScreen* screen = window.screen();
            const QPixmap shot = whole_screen && screen ? screen->grabWindow(0) : window.grab();
            QApplication::exit(shot.save(out, "PNG") ? 0 : 1);
        });
    };
    if (has_file)
        QObject::connect(&window, &pellora::MainWindow::report_ready, &window, save);
    else
        save();
}

// Saves a picture of a folder summary once it has finished, then ends.
void arm_folder_screenshot(pellora::MainWindow& window, const QString& folder, const QString& out) {
    window.open_folder_summary(folder);
    auto* dialog = window.findChild<pellora::FolderDRDialog*>();
    auto* poll = new QTimer(&window);
    QObject::connect(poll, &QTimer::timeout, &window, [dialog, poll, out] {
        if (!dialog->finished()) return;
        poll->stop();
        QTimer::singleShot(400, dialog, [dialog, out] {
            QApplication::exit(dialog->grab().save(out, "PNG") ? 0 : 1);
        });
    });
    poll->start(100);
}

// Saves pictures of the "Colección" window: OUT-scanning.png while a scan
// of `folder` (offline, into the default index) shows its first albums,
// then OUT once it has ended, with an album of a suspicious verdict
// selected and another one marked reviewed; then ends. With "none" for the
// folder, the window as it opens without an index.
void arm_collection_screenshot(pellora::MainWindow& window, const QString& folder, const QString& out) {
    window.set_collection_setup({{}, {}, true, 0});
    window.open_collection();
    pellora::CollectionWindow* c = window.collection_window();
    auto save_and_quit = [c, out] {
        QTimer::singleShot(400, c, [c, out] { QApplication::exit(c->grab().save(out, "PNG") ? 0 : 1); });
    };
    if (folder == QStringLiteral("none")) return save_and_quit();
    QString scanning_out = out;
    scanning_out.insert(out.endsWith(QStringLiteral(".png")) ? out.size() - 4 : out.size(), QStringLiteral("-scanning"));
    QObject::connect(c, &pellora::CollectionWindow::albums_shown, c, [c, scanning_out] {
        static bool taken = false;
        if (taken || !c->scanning() || c->album_model()->rowCount() == 0) return;
        taken = true;
        c->grab().save(scanning_out, "PNG");
    });
    QObject::connect(c, &pellora::CollectionWindow::scan_ended, c, [c, save_and_quit] {
        const pellora::AlbumTableModel* albums = c->album_model();
        for (int row = 0; row < albums->rowCount(); ++row)
            if (albums->album_at(row)->verdict == "padded") c->mark_reviewed(row, QStringLiteral("ripeado por mí del CD"));
        for (int row = 0; row < albums->rowCount(); ++row)
            if (albums->album_at(row)->verdict == "upsampled") c->select_album(row);
        save_and_quit();
    });
    c->scan_folders({folder});
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> raw_args =
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>();
    // Help and version need no window, and so no display.
    if (const pellora::StartArgs early = pellora::parse_start_args(raw_args); early.help || early.version) {
        std::fputs(early.help ? pellora::help_text().c_str() : (pellora::version_text() + "\n").c_str(), stdout);
        return 0;
    }
    if (!pellora::display_available(pellora::chosen_platform(raw_args, env_or_empty("QT_QPA_PLATFORM")),
                                    env_or_empty("DISPLAY"), env_or_empty("WAYLAND_DISPLAY"))) {
        std::fputs("pellora: no hay pantalla (ni DISPLAY ni WAYLAND_DISPLAY); "
                   "sin pantalla, QT_QPA_PLATFORM=offscreen\n",
                   stderr);
        return 1;
    }
    default_platform_plugin_path();
    const QtMessageHandler qt_handler = qInstallMessageHandler(hold_start_messages);
    QApplication app(argc, argv);  // takes out Qt's own options
    QCoreApplication::setApplicationVersion(QStringLiteral(PELLORA_VERSION));
    // Wayland matches the window to its desktop entry (name, icon) by this id.
    QGuiApplication::setDesktopFileName(QStringLiteral(PELLORA_APP_ID));
    qInstallMessageHandler(qt_handler);
    for (const QString& message : held_messages) std::fprintf(stderr, "%s\n", message.toLocal8Bit().constData());
    held_messages.clear();
    if (const QString why = pellora::install_qt_spanish(app); !why.isEmpty())
        std::fprintf(stderr, "pellora: textos de Qt en inglés: %s\n", why.toLocal8Bit().constData());

    // Qt has taken its own options out of argv; the first argument left is
    // the file, even one whose name begins with "-".
    const pellora::StartArgs args = pellora::parse_start_args(
        argc > 1 ? std::vector<std::string>(argv + 1, argv + argc) : std::vector<std::string>());
    const std::string& screenshot = args.screenshot;
    const std::string& size = args.size;
    const std::string& folder = args.folder;

    lookup::init();
    app.setStyleSheet(QString::fromStdString(pellora::style_sheet()));

    pellora::MainWindow window;
    QApplication::setWindowIcon(window.windowIcon());
    window.restore_placement();
    if (!screenshot.empty()) {
        // Without a size the window opens as it would for the user.
        int w = 0, h = 0;
        if (!size.empty() && std::sscanf(size.c_str(), "%dx%d", &w, &h) == 2) window.resize(w, h);
        if (!args.tab.empty()) window.picture_tabs()->setCurrentIndex(QString::fromStdString(args.tab).toInt());
        if (!args.collection.empty())
            arm_collection_screenshot(window, QString::fromStdString(args.collection), QString::fromStdString(screenshot));
        else if (!folder.empty())
            arm_folder_screenshot(window, QString::fromStdString(folder), QString::fromStdString(screenshot));
        else
            arm_screenshot(window, QString::fromStdString(screenshot), args.file.has_value(), size == "screen");
    }
    window.show();
    if (args.file) window._start_lookup(QString::fromStdString(*args.file));
    return app.exec();
}
