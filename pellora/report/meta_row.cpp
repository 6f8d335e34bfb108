/*
 * Builds a caption/value row and switches its value label between two looks, the final text and
 * the waiting text.
 */
#include "pellora/report/meta_row.h"

#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "pellora/report/report_text.h"

namespace pellora {

QHBoxLayout* meta_row(const QString& caption, ReportText* value) {
    auto* row = new QHBoxLayout();
    auto* key = new QLabel(caption);
    key->setTextFormat(Qt::PlainText);
    key->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    key->setFixedWidth(90);
    key->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Setting the label's own text again leaves the words as they are and applies the value style,
    // so a caller may fill the label before handing it over.
    set_meta_value(value, value->full_text());
    value->setWordWrap(true);
    row->addWidget(key);
    row->addSpacing(10);
    row->addWidget(value, 1);
    return row;
}

void set_meta_value(ReportText* value, const QString& text) {
    value->set_text(text);
    value->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(TEXT));
}

void set_meta_pending(ReportText* value) {
    value->set_text(QString::fromUtf8(PENDING_TEXT));
    value->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-style: italic;").arg(MUTED));
}

}  // namespace pellora
