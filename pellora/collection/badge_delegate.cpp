/*
 * Paints a cell's badges as a row of outlined pills and reports the size they need. Both paint()
 * and sizeHint() read a list of maps with "text" and "colour" from the model under the role given
 * at construction. A cell without badges is left to the standard delegate. The two methods share
 * the font and spacing constants, so a change to the layout in one has to be matched in the other.
 */
#include "pellora/collection/badge_delegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QVariantMap>

namespace pellora {

namespace {

constexpr int kPadX = 8;   // inside a badge, left and right
constexpr int kGap = 4;    // between two badges
constexpr int kMargin = 4; // the cell's own

QFont badge_font(const QFont& base) {
    QFont f = base;
    f.setPixelSize(11);
    return f;
}

}  // namespace

BadgeDelegate::BadgeDelegate(int badges_role, QObject* parent) : QStyledItemDelegate(parent), role_(badges_role) {}

void BadgeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariantList badges = index.data(role_).toList();
    if (badges.isEmpty()) return QStyledItemDelegate::paint(painter, option, index);
    // The cell's background and selection as any other cell, without its text.
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // initStyleOption() fills in the display text, which would otherwise show through behind the
    // badges.
    plain.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QFont font = badge_font(option.font);
    painter->setFont(font);
    const QFontMetrics metrics(font);
    const int height = metrics.height() + 2;
    int x = option.rect.left() + kMargin;
    const int y = option.rect.top() + (option.rect.height() - height) / 2;
    // Badges that do not fit are cut at the cell's edge and do not spill into the next column.
    painter->setClipRect(option.rect);
    for (const QVariant& v : badges) {
        const QVariantMap badge = v.toMap();
        const QString text = badge.value(QStringLiteral("text")).toString();
        const QColor colour(badge.value(QStringLiteral("colour")).toString());
        const int width = metrics.horizontalAdvance(text) + 2 * kPadX;
        // The half pixel centres the one-pixel line on whole pixels: x = 10 and width = 40 give a
        // frame from 10.5 to 49.5.
        const QRectF frame(x + 0.5, y + 0.5, width - 1, height - 1);
        painter->setPen(QPen(colour, 1));
        painter->setBrush(Qt::NoBrush);
        painter->drawRoundedRect(frame, height / 2.0, height / 2.0);
        painter->drawText(QRect(x, y, width, height), Qt::AlignCenter, text);
        x += width + kGap;
    }
    painter->restore();
}

QSize BadgeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariantList badges = index.data(role_).toList();
    QSize base = QStyledItemDelegate::sizeHint(option, index);
    if (badges.isEmpty()) return base;
    const QFontMetrics metrics(badge_font(option.font));
    // The loop adds a gap after each badge, so one is taken off beforehand. Texts 20 and 30 wide
    // give 4 + 40 + 50 = 94.
    int width = 2 * kMargin - kGap;
    for (const QVariant& v : badges)
        width += metrics.horizontalAdvance(v.toMap().value(QStringLiteral("text")).toString()) + 2 * kPadX + kGap;
    // A badge is metrics.height() + 2 tall, which leaves at least 3 pixels above and below it.
    return QSize(width, std::max(base.height(), metrics.height() + 8));
}

}  // namespace pellora
