// A picture that spans the available width (waveform, spectrogram), or a
// placeholder text. Subclasses may draw around the picture (axes, legends)
// by composing what is shown from the held picture.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QPixmap>

namespace pellora {

class ImageDisplay : public QLabel {
    Q_OBJECT
public:
    explicit ImageDisplay(const QString& placeholder, QWidget* parent = nullptr);

    // PNG bytes; empty or undecodable bytes show the placeholder.
    void set_image(const QByteArray& data);
    // The same with a picture decoded elsewhere (null: placeholder).
    void set_picture(const QImage& image);
    bool has_picture() const { return !full_.isNull(); }
    // Without a picture: a quiet "calculando…" instead of the placeholder
    // while the picture is being made. A picture (or none) ends it.
    void set_pending();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // What is shown for the held picture at `width` pixels: by default the
    // picture scaled to that width, keeping its aspect ratio. The pixmap
    // has the widget's device pixel ratio (`width` is in its logical pixels).
    virtual QPixmap compose(const QPixmap& full, int width) const;
    // Composes and shows again (after what the subclass draws has changed).
    void refresh() { _update_scaled(); }
    const QPixmap& full_picture() const { return full_; }

private:
    void _show_empty();
    void _update_scaled();

    QString placeholder_;
    bool pending_ = false;
    QPixmap full_;
};

}  // namespace pellora
