/*
 * Builds a framed panel with a fixed title, a reason and a path, hidden until show_error fills the
 * last two and shows it. Nothing here hides it again, so that is left to its owner.
 */
#include "pellora/report/file_error_panel.h"

#include <QFont>
#include <QVBoxLayout>

#include "pellora/look/palette.h"
#include "pellora/report/report_text.h"

namespace pellora {

FileErrorPanel::FileErrorPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("file_error"));
    // A QWidget subclass does not paint a style sheet background without this attribute. The name
    // selector in the sheet keeps the frame off the child labels.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#file_error { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
                      .arg(PANEL, RED));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(8);

    title_ = new QLabel(QStringLiteral("No se puede analizar este archivo"), this);
    title_->setTextFormat(Qt::PlainText);
    QFont font = title_->font();
    font.setPointSize(14);
    font.setBold(true);
    title_->setFont(font);
    title_->setStyleSheet(QStringLiteral("color: %1;").arg(RED));

    // The member is declared as a QLabel, but show_error and plain_text cast it to ReportText; it
    // and `path_` must therefore be created as that type.
    reason_ = new ReportText(QString(), this);
    reason_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(TEXT));

    path_ = new ReportText(QString(), this);
    path_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));

    layout->addWidget(title_);
    layout->addWidget(reason_);
    layout->addWidget(path_);
    hide();
}

// Takes full_text rather than the label's text for the reason and the path.
QString FileErrorPanel::plain_text() const {
    return title_->text() + QLatin1Char('\n') + static_cast<ReportText*>(reason_)->full_text() + QLatin1Char('\n') +
           static_cast<ReportText*>(path_)->full_text();
}

void FileErrorPanel::show_error(const QString& reason, const QString& path) {
    static_cast<ReportText*>(reason_)->set_text(reason);
    static_cast<ReportText*>(path_)->set_text(path);
    show();
}

}  // namespace pellora
