/*
 * Keeps one full-size picture and shows a copy scaled to the widget's width, or a text while there
 * is none. A setter ends either in the empty state or in a rescale, and a resize composes again
 * from the kept picture, so repeated resizing adds no blur. The height is then fixed to fit what
 * was composed.
 */
#include "pellora/pictures/image_display.h"

#include <QResizeEvent>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"

namespace pellora {

ImageDisplay::ImageDisplay(const QString& placeholder, QWidget* parent) : QLabel(parent), placeholder_(placeholder) {
    setAlignment(Qt::AlignCenter);
    setTextFormat(Qt::PlainText);
    setMinimumHeight(80);
    _show_empty();
}

void ImageDisplay::_show_empty() {
    // With no held picture, later resizes leave the text alone. The pixmap goes before the text is
    // set, because a label holds one or the other.
    full_ = QPixmap();
    setPixmap(QPixmap());
    setText(pending_ ? QString::fromUtf8(PENDING_TEXT) : placeholder_);
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 6px; "
                                 "color: %3; font-size: 12px; padding: 20px;%4 }")
                      .arg(PANEL, BORDER, MUTED, pending_ ? QStringLiteral(" font-style: italic;") : QString()));
    // Undoes the fixed height left by an earlier picture, which had set both the minimum and the
    // maximum.
    setMinimumHeight(80);
    setMaximumHeight(QWIDGETSIZE_MAX);
}

void ImageDisplay::set_pending() {
    pending_ = true;
    _show_empty();
}

void ImageDisplay::set_image(const QByteArray& data) {
    // Cleared before the checks, so that a failed decode shows the placeholder and not the pending
    // text.
    pending_ = false;
    if (data.isEmpty()) return _show_empty();
    QPixmap pixmap;
    if (!pixmap.loadFromData(data) || pixmap.isNull()) return _show_empty();
    full_ = pixmap;
    setText(QString());
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 6px; }")
                      .arg(PANEL, BORDER));
    _update_scaled();
}

void ImageDisplay::set_picture(const QImage& image) {
    pending_ = false;
    if (image.isNull()) return _show_empty();
    full_ = QPixmap::fromImage(image);
    if (full_.isNull()) return _show_empty();
    setText(QString());
    setStyleSheet(QStringLiteral("QLabel { background-color: %1; border: 1px solid %2; border-radius: 6px; }")
                      .arg(PANEL, BORDER));
    _update_scaled();
}

void ImageDisplay::_update_scaled() {
    if (full_.isNull()) return;
    // 4 px are left over in each direction: a 604 px wide widget composes at 600, one of 150 px
    // still at 200.
    const int target = std::max(width() - 4, 200);
    const QPixmap scaled = compose(full_, target);
    setPixmap(scaled);
    // The new height can bring another resize event; at the same width it gives the same height
    // again, so this settles.
    setFixedHeight(static_cast<int>(std::lround(scaled.deviceIndependentSize().height())) + 4);
}

QPixmap ImageDisplay::compose(const QPixmap& full, int width) const {
    // Scaled to the screen's pixels, so that a high-density screen shows
    // the picture sharp instead of enlarged.
    const qreal ratio = devicePixelRatioF();
    // At ratio 1.5 a width of 600 becomes 900 device pixels, which the label still lays out as
    // 600.
    QPixmap scaled = full.scaledToWidth(static_cast<int>(std::lround(width * ratio)), Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    return scaled;
}

// The shown picture follows the width it is given, not the other way round:
// a label asks for its pixmap's size, which would keep the report as wide as
// it ever was.
QSize ImageDisplay::sizeHint() const {
    QSize hint = QLabel::sizeHint();
    // 204 is the smallest composed width, 200, plus the 4 px kept free.
    if (!full_.isNull()) hint.setWidth(204);
    return hint;
}

QSize ImageDisplay::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    if (!full_.isNull()) hint.setWidth(204);
    return hint;
}

void ImageDisplay::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _update_scaled();
}

}  // namespace pellora
