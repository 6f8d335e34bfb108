// The cover view: the picture scaled into a 220 px square, or a note sign.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>

namespace pellora {

class CoverLabel : public QLabel {
    Q_OBJECT
public:
    static constexpr int SIZE = 220;

    explicit CoverLabel(QWidget* parent = nullptr);

    // Encoded picture bytes (JPEG, PNG, ...); empty or undecodable bytes show
    // the placeholder.
    void set_cover(const QByteArray& data);
    // The same in two halves: decoding (any thread; a null image when the
    // bytes are empty or no picture) and showing (GUI thread).
    // Decoding also scales the picture into the SIZE square (in the pixels
    // of a screen of `device_pixel_ratio`), so the GUI thread only has to
    // show it.
    static QImage decode(const QByteArray& data, qreal device_pixel_ratio = 1);
    void set_cover_image(const QImage& image);
    bool showing_picture() const { return showing_; }

private:
    void _show_placeholder();
    bool showing_ = false;
};

}  // namespace pellora
