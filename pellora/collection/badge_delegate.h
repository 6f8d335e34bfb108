// Draws a cell's badges (a list of {"text", "colour"} maps under the
// model's badges role) as the inspector draws its verdict badge: the words
// in the colour, inside a rounded frame of the same colour.
#pragma once

#include <QStyledItemDelegate>

namespace pellora {

class BadgeDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    BadgeDelegate(int badges_role, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int role_;
};

}  // namespace pellora
