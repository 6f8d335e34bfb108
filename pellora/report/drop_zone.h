// The zone at the bottom of the window that takes a dropped FLAC or DSF file,
// or a click to open the file chooser.
#pragma once

#include <QLabel>
#include <QMimeData>
#include <QString>

namespace pellora {

class DropZone : public QLabel {
    Q_OBJECT
public:
    static const QStringList EXTS;  // ".flac", ".dsf"

    explicit DropZone(QWidget* parent = nullptr);

    // The first URL of a drag or drop as an accepted local path, else empty.
    static QString accepted_path(const QMimeData* data);

signals:
    // The local path of a dropped file, or an empty text after a click.
    void file_dropped(const QString& path);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    // Space, Enter and Return do what a click does.
    void keyPressEvent(QKeyEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void set_highlighted(bool on);
};

}  // namespace pellora
