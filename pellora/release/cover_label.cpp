/*
 * Shows a picture or a note sign in a label of fixed size. set_cover runs decode and
 * set_cover_image in one go, and a caller may also run the two halves apart. Missing or unreadable
 * bytes become a null image, which leads to the placeholder.
 */
#include "pellora/release/cover_label.h"

#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <cmath>

#include "pellora/look/palette.h"

namespace pellora {

CoverLabel::CoverLabel(QWidget* parent) : QLabel(parent) {
    setFixedSize(SIZE, SIZE);
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    _show_placeholder();
}

void CoverLabel::_show_placeholder() {
    showing_ = false;
    setPixmap(QPixmap());
    setText(QStringLiteral("♪"));
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 8px; "
                                 "color: %2; font-size: 80px; }")
                      .arg(PANEL, BORDER));
}

QImage CoverLabel::decode(const QByteArray& data, qreal device_pixel_ratio) {
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data)) return {};
    image = image.convertToFormat(QImage::Format_RGBA8888);
    // A ratio below 1 counts as 1; a ratio of 1.5 gives 330 pixels.
    const int side = static_cast<int>(std::lround(SIZE * std::max<qreal>(1, device_pixel_ratio)));
    // This step just shrinks: at ratio 1, 1000x500 becomes 220x110, while 100x80 stays as it is
    // and is enlarged in set_cover_image.
    if (image.width() > side || image.height() > side)
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void CoverLabel::set_cover(const QByteArray& data) {
    set_cover_image(decode(data, devicePixelRatioF()));
}

void CoverLabel::set_cover_image(const QImage& image) {
    if (image.isNull()) return _show_placeholder();
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) return _show_placeholder();
    setText(QString());
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(PANEL, BORDER));
    // Scaled to the screen's pixels: sharp on a high-density screen.
    const qreal ratio = devicePixelRatioF();
    const int side = static_cast<int>(std::lround(SIZE * ratio));
    pixmap = pixmap.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    // At ratio 2 the pixmap is up to 440 pixels wide; the ratio makes it take 220 in the layout
    // instead of overflowing the label.
    pixmap.setDevicePixelRatio(ratio);
    setPixmap(pixmap);
    showing_ = true;
}

}  // namespace pellora
