// What the user does to the albums of the "Colección" window: review marks,
// measuring again, opening the folder or a track in the inspector, exports.
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMenu>
#include <QSaveFile>
#include <QUrl>
#include <filesystem>
#include <optional>
#include <sstream>

#include "pellora/collection/collection_settings.h"
#include "pellora/collection/collection_window.h"
#include "pellora/look/qt_text.h"
#include "pellora/look/text_format.h"

namespace pellora {

namespace {

// Goes by what follows the last dot, in any case: "lista.HTM" gives HTML, while "lista.txt" and a
// bare "lista" give CSV.
bool is_html(const QString& path) {
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix == QStringLiteral("html") || suffix == QStringLiteral("htm");
}

}  // namespace

// Builds the menu and leaves showing it to the caller, who gets null for a row without an album.
// The pointer owns the menu although the window is its parent: deleting it takes it off the
// parent's list. What is enabled is settled here once and does not follow a scan that starts while
// the menu is open.
std::unique_ptr<QMenu> CollectionWindow::album_menu(int row) {
    const collection::AlbumRow* album = albums_->album_at(row);
    if (!album) return nullptr;
    // The actions name the album by its id: a refresh while the menu is
    // open may move it to another row.
    const std::int64_t id = album->id;
    const bool missing = albums_->folder_missing(row);
    const bool can_write = !scanning() && !read_only_;
    // Looks the row up when an action fires. For an album that has left the table, the handlers or
    // the methods they call find no album and do nothing.
    auto row_now = [this, id] { return albums_->row_of(id); };

    auto menu = std::make_unique<QMenu>(this);
    QAction* mark = menu->addAction(QStringLiteral("&Marcar como revisado…"));
    mark->setEnabled(can_write);
    connect(mark, &QAction::triggered, this, [this, row_now] {
        const collection::AlbumRow* a = albums_->album_at(row_now());
        if (!a) return;
        bool ok = false;
        const QString note = QInputDialog::getText(this, QStringLiteral("Marcar como revisado"),
                                                   QStringLiteral("Nota (por ejemplo, «ripeado por mí del CD»):"),
                                                   QLineEdit::Normal, q(a->review_note), &ok);
        // Asked for again because the dialog runs its own event loop, in which a refresh may have
        // moved the album. Accepting an empty note still marks; cancelling leaves `ok` false.
        if (ok) mark_reviewed(row_now(), note);
    });
    QAction* unmark = menu->addAction(QStringLiteral("&Quitar la marca"));
    unmark->setEnabled(can_write && album->reviewed);
    connect(unmark, &QAction::triggered, this, [this, row_now] { unmark_reviewed(row_now()); });
    menu->addSeparator();
    QAction* open = menu->addAction(QStringLiteral("&Abrir carpeta"));
    open->setEnabled(!missing);
    connect(open, &QAction::triggered, this, [folder = q(album->folder)] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    });
    QAction* again = menu->addAction(QStringLiteral("&Volver a medir"));
    again->setEnabled(can_write && !missing);
    if (missing) again->setToolTip(QStringLiteral("La carpeta ya no está"));
    connect(again, &QAction::triggered, this, [this, row_now] { rescan_album(row_now()); });
    // A QMenu hides the tooltips of its actions by default, and the reason for the disabled
    // "Volver a medir" would not be seen.
    menu->setToolTipsVisible(true);
    return menu;
}

bool CollectionWindow::mark_reviewed(int row, const QString& note) { return change_review(row, note); }

bool CollectionWindow::unmark_reviewed(int row) { return change_review(row, std::nullopt); }

// Both review actions come here: a note, even an empty one, marks, and nullopt unmarks. The change
// is written through the index's path, not through index_, so refresh() has to read it back.
// Returns true only once the index has taken the change.
bool CollectionWindow::change_review(int row, const std::optional<QString>& note) {
    const collection::AlbumRow* album = albums_->album_at(row);
    if (!album) return false;
    const bool marking = note.has_value();
    if (scanning()) {
        set_status(marking ? QStringLiteral("Espera a que termine la exploración para marcar álbumes.")
                           : QStringLiteral("Espera a que termine la exploración para quitar marcas."),
                   true);
        return false;
    }
    const std::string folder = album->folder;
    try {
        // The note is trimmed, so one of spaces alone is stored as empty and shown as a plain
        // "Revisado". False means the index no longer has the folder, so the table is behind and
        // is read again.
        const bool known = marking ? collection::mark_reviewed(index_.path(), folder, note->trimmed().toStdString())
                                   : collection::unmark_reviewed(index_.path(), folder);
        if (!known) {
            set_status(QStringLiteral("El índice ya no tiene ese álbum."), true);
            refresh();
            return false;
        }
    } catch (const collection::IndexError& e) {
        set_status((marking ? QStringLiteral("No se pudo marcar: %1") : QStringLiteral("No se pudo quitar la marca: %1"))
                       .arg(q(e.what())),
                   true);
        // The write may have failed because another program holds the index; if so, this turns on
        // the read-only mode.
        check_busy();
        return false;
    }
    set_status((marking ? QStringLiteral("Marcado como revisado: %1") : QStringLiteral("Marca quitada: %1")).arg(q(folder)));
    refresh();
    return true;
}

void CollectionWindow::rescan_album(int row) {
    const collection::AlbumRow* album = albums_->album_at(row);
    if (!album) return;
    if (albums_->folder_missing(row)) {
        set_status(QStringLiteral("La carpeta ya no está: %1").arg(q(album->folder)), true);
        return;
    }
    scan_folders({q(album->folder)}, true);
}

// Sends the first track the index lists. The tracks come from the index and not from tracks_,
// which may hold another album's.
void CollectionWindow::inspect_album(int row) {
    const collection::AlbumRow* album = albums_->album_at(row);
    if (!album) return;
    std::vector<collection::TrackRow> tracks;
    try {
        tracks = index_.tracks(album->id);
    } catch (const collection::IndexError& e) {
        set_status(QStringLiteral("No se pudieron leer las pistas: %1").arg(q(e.what())), true);
        return;
    }
    if (tracks.empty()) {
        set_status(QStringLiteral("El álbum no tiene pistas en el índice."), true);
        return;
    }
    const QString path = q(tracks.front().path);
    if (!QFileInfo::exists(path)) {
        set_status(QStringLiteral("El archivo ya no está: %1").arg(path), true);
        return;
    }
    emit inspect(path);
}

void CollectionWindow::inspect_track(int row) {
    const collection::TrackRow* track = tracks_->track_at(row);
    if (!track) return;
    const QString path = q(track->path);
    if (!QFileInfo::exists(path)) {
        set_status(QStringLiteral("El archivo ya no está: %1").arg(path), true);
        return;
    }
    emit inspect(path);
}

// Reads the albums again with the window's filter and search, this time with their tracks. They
// come in the order the index gives, not in that of a column the user sorted by.
bool CollectionWindow::export_to(const QString& path) {
    if (!index_.ready()) return false;
    collection::AlbumQuery wanted = query();
    wanted.with_tracks = true;
    std::vector<collection::AlbumRow> albums;
    try {
        albums = index_.albums(wanted);
    } catch (const collection::IndexError& e) {
        set_status(QStringLiteral("No se pudo leer el índice: %1").arg(q(e.what())), true);
        return false;
    }
    std::ostringstream out;
    if (is_html(path))
        collection::write_html(out, albums);
    else
        collection::write_csv(out, albums);
    const std::string bytes = out.str();
    // Written beside and renamed at the end: a file that was there stays
    // whole when the disk fills up.
    QSaveFile file(path);
    // The order counts: commit() runs once the bytes are written, and without it QSaveFile drops
    // its temporary file. write() gives -1 on an error, so its result is compared with the full
    // size.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.commit()) {
        set_status(QStringLiteral("No se pudo guardar %1: %2").arg(path, file.errorString()), true);
        return false;
    }
    const long long count = static_cast<long long>(albums.size());
    set_status(QStringLiteral("Exportado a %1 (%2 %3)")
                   .arg(path, q(thousands(count)), count == 1 ? QStringLiteral("álbum") : QStringLiteral("álbumes")));
    return true;
}

void CollectionWindow::choose_and_export() {
    if (!index_.ready()) return;
    const QString csv = QStringLiteral("Hoja de cálculo CSV (*.csv)");
    const QString html = QStringLiteral("Página HTML (*.html)");
    QString chosen_filter = csv;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Exportar la colección"),
                                                QDir::home().filePath(QStringLiteral("coleccion.csv")),
                                                csv + QStringLiteral(";;") + html, &chosen_filter);
    if (path.isEmpty()) return;
    // The suffix decides the format in export_to(), so a name typed without one takes that of the
    // chosen filter: "lista" under HTML becomes "lista.html". A typed suffix wins over the filter.
    if (QFileInfo(path).suffix().isEmpty()) path += chosen_filter == html ? QStringLiteral(".html") : QStringLiteral(".csv");
    export_to(path);
}

void CollectionWindow::choose_new_index() {
    const QString start = QString::fromStdString((index_.path().parent_path() / "coleccion-nueva.sqlite").string());
    const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Dónde empezar un índice nuevo"), start,
                                                      QStringLiteral("Índice de la colección (*.sqlite)"));
    if (path.isEmpty()) return;
    const std::filesystem::path chosen(path.toStdString());
    // Remembered for later runs unless the setup named an index; then the choice holds for this
    // window alone.
    if (setup_.index.empty()) set_collection_index_path(chosen);
    open_index(chosen);
}

// Does nothing during a scan, which works on the current path. The shown album is forgotten
// because its id belongs to the old index and could match an unrelated album in the new one.
void CollectionWindow::open_index(const std::filesystem::path& path) {
    if (scanning()) return;
    index_.open(path);
    albums_->forget_folders();
    shown_album_ = -1;
    check_busy();
    refresh();
}

}  // namespace pellora
