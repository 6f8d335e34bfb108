/*
 * Stacks a large figure over a small caption. The caption is set once in the constructor and not
 * touched by set_value or set_pending, which rewrite only the figure and its style; an owner can
 * change it through caption_label.
 */
#include "pellora/report/loudness_badge.h"

#include <QFont>
#include <QVBoxLayout>

#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "pellora/report/report_text.h"

namespace pellora {

LoudnessBadge::LoudnessBadge(const QString& caption, QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);

    value_ = new QLabel(this);
    value_->setTextFormat(Qt::PlainText);
    QFont font = value_->font();
    font.setPointSize(18);
    font.setBold(true);
    value_->setFont(font);
    value_->setAlignment(Qt::AlignCenter);
    make_copyable(value_);

    caption_ = new QLabel(caption, this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(MUTED));

    layout->addWidget(value_);
    layout->addWidget(caption_);
    // Begins with the dash, so a badge is readable before it has been given a figure.
    set_value(QString());
}

// With an empty text `colour` is ignored, so a caller may pass one without first checking that
// there is a figure.
void LoudnessBadge::set_value(const QString& text, const char* colour) {
    if (text.isEmpty()) {
        value_->setText(QStringLiteral("—"));
        value_->setStyleSheet(QStringLiteral("color: %1;").arg(MUTED));
        return;
    }
    value_->setText(text);
    value_->setStyleSheet(QStringLiteral("color: %1;").arg(colour ? colour : TEXT));
}

void LoudnessBadge::set_pending() {
    value_->setText(QString::fromUtf8(PENDING_TEXT));
    // The smaller, lighter font lasts only as long as this sheet: set_value replaces it with one
    // that sets just the colour, and the constructor's font returns.
    value_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px; font-weight: normal; font-style: italic;")
                              .arg(MUTED));
}

}  // namespace pellora
