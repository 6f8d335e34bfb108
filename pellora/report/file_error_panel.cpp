#include "pellora/report/file_error_panel.h"

#include <QFont>
#include <QVBoxLayout>

#include "pellora/look/palette.h"

namespace pellora {

FileErrorPanel::FileErrorPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("file_error"));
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

    reason_ = new QLabel(this);
    reason_->setTextFormat(Qt::PlainText);
    reason_->setWordWrap(true);
    reason_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    reason_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(TEXT));

    path_ = new QLabel(this);
    path_->setTextFormat(Qt::PlainText);
    path_->setWordWrap(true);
    path_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    path_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));

    layout->addWidget(title_);
    layout->addWidget(reason_);
    layout->addWidget(path_);
    hide();
}

void FileErrorPanel::show_error(const QString& reason, const QString& path) {
    reason_->setText(reason);
    path_->setText(path);
    show();
}

}  // namespace pellora
