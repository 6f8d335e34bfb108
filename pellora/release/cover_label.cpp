#include "pellora/release/cover_label.h"

#include <QImage>
#include <QPixmap>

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

QImage CoverLabel::decode(const QByteArray& data) {
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data)) return {};
    image = image.convertToFormat(QImage::Format_RGBA8888);
    if (image.width() > SIZE || image.height() > SIZE)
        image = image.scaled(SIZE, SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return image;
}

void CoverLabel::set_cover(const QByteArray& data) {
    set_cover_image(decode(data));
}

void CoverLabel::set_cover_image(const QImage& image) {
    if (image.isNull()) return _show_placeholder();
    QPixmap pixmap = QPixmap::fromImage(image);
    if (pixmap.isNull()) return _show_placeholder();
    setText(QString());
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(PANEL, BORDER));
    setPixmap(pixmap.scaled(SIZE, SIZE, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    showing_ = true;
}

}  // namespace pellora
