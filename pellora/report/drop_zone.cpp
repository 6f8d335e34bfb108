/*
 * Turns a dropped file, a mouse press or a key into one signal, file_dropped. A drop carries the
 * local path, while a press or key carries an empty text, so the receiver tells them apart by that
 * alone. accepted_path is the single test for what may be dropped, used both when a drag enters
 * and when it is released, and set_highlighted shows its answer in the border.
 */
#include "pellora/report/drop_zone.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QUrl>

#include "pellora/look/palette.h"

namespace pellora {

// Entries must be lower case and begin with a dot, because accepted_path builds its lookup text
// that way.
const QStringList DropZone::EXTS = {".flac", ".dsf"};

DropZone::DropZone(QWidget* parent) : QLabel(parent) {
    setAcceptDrops(true);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setText(QStringLiteral("Arrastra un FLAC o DSF aquí\no haz clic para abrir"));
    setMinimumHeight(70);
    setCursor(Qt::PointingHandCursor);
    // Key events reach the zone only while it has the focus, which Tab and a click can both give
    // it.
    setFocusPolicy(Qt::StrongFocus);
    setToolTip(QStringLiteral("Suelta aquí un archivo FLAC o DSF, o pulsa (clic, Espacio o Intro) para elegirlo"));
    setAccessibleName(QStringLiteral("Abrir un archivo FLAC o DSF"));
    set_highlighted(false);
}

void DropZone::set_highlighted(bool on) {
    // The focus mark: lighter dashes (MUTED) and text (TEXT); ACCENT dashes
    // stay the sign of a file that may be dropped.
    setStyleSheet(QStringLiteral("QLabel { border: 2px dashed %1; border-radius: 10px; color: %2; "
                                 "font-size: 14px; padding: 20px; background-color: %3; }"
                                 "QLabel:focus { border-color: %4; color: %5; }")
                      .arg(on ? ACCENT : BORDER, MUTED, PANEL, on ? ACCENT : MUTED, TEXT));
}

// Only the first URL counts, and only its name is examined, not the file itself. "Album.FLAC"
// gives the suffix "flac" and matches ".flac"; a web address has no local path and yields an empty
// text.
QString DropZone::accepted_path(const QMimeData* data) {
    if (!data || !data->hasUrls() || data->urls().isEmpty()) return {};
    QString path = data->urls().first().toLocalFile();
    if (path.isEmpty()) return {};
    QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix.isEmpty() || !EXTS.contains("." + suffix)) return {};
    return path;
}

void DropZone::mousePressEvent(QMouseEvent* event) {
    event->accept();
    emit file_dropped(QString());
}

void DropZone::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    // Enter on the numeric keypad arrives with KeypadModifier, so that one is let through; other
    // modifiers go on to QLabel.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        if (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) {
            event->accept();
            emit file_dropped(QString());
            return;
        }
    }
    QLabel::keyPressEvent(event);
}

void DropZone::dragEnterEvent(QDragEnterEvent* event) {
    if (!accepted_path(event->mimeData()).isEmpty()) {
        // Without accepting here, Qt would not deliver the later drop to this widget.
        event->acceptProposedAction();
        set_highlighted(true);
    } else {
        event->ignore();
    }
}

void DropZone::dragLeaveEvent(QDragLeaveEvent* event) {
    set_highlighted(false);
    QLabel::dragLeaveEvent(event);
}

void DropZone::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be cleared here, before
    // either way out.
    set_highlighted(false);
    QString path = accepted_path(event->mimeData());
    // An empty path must not be emitted from here, since the receiver would take it for a click.
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit file_dropped(path);
}

}  // namespace pellora
