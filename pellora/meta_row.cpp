/*
 * Caption and value go into a row layout that has no parent yet, so the caller has to install it
 * in a widget or layout, which then takes over both labels.
 */
#include "pellora/meta_row.h"

#include "pellora/palette.h"

namespace pellora {

QHBoxLayout* meta_row(const QString& caption, QLabel* value) {
    auto* row = new QHBoxLayout();
    auto* key = new QLabel(caption);
    key->setTextFormat(Qt::PlainText);
    key->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    key->setFixedWidth(90);
    key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    value->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(TEXT));
    value->setWordWrap(true);
    row->addWidget(key);
    row->addSpacing(10);
    row->addWidget(value, 1);
    return row;
}

}  // namespace pellora
