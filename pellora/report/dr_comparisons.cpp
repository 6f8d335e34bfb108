#include "pellora/report/dr_comparisons.h"

#include <QVBoxLayout>

#include "lookup/services/settings.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"

namespace pellora {

DRComparisons::DRComparisons(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(2);

    header_ = new QLabel(this);
    header_->setTextFormat(Qt::RichText);
    header_->setAlignment(Qt::AlignCenter);
    header_->setOpenExternalLinks(true);
    header_->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(MUTED));

    list_ = new QLabel(this);
    list_->setTextFormat(Qt::RichText);
    list_->setWordWrap(true);
    list_->setOpenExternalLinks(true);
    list_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; background-color: %2; "
                                        "border: 1px solid %3; border-radius: 6px; padding: 6px 4px; }")
                             .arg(TEXT, PANEL, BORDER));

    layout->addWidget(header_);
    layout->addWidget(list_);
    hide();
}

PressingView DRComparisons::view_of(const lookup::PressingEntry& entry) {
    PressingView view;
    view.album = entry.album.value_or("");
    view.year = entry.year.value_or("");
    // An empty DR text is as good as none: it shows as "DR?".
    if (entry.dr && !entry.dr->empty()) view.dr = entry.dr;
    view.source = entry.source.value_or("");
    view.url = entry.url.value_or("");
    view.label = entry.label.value_or("");
    view.country = entry.country.value_or("");
    view.engineer = entry.engineer.value_or("");
    return view;
}

void DRComparisons::set_data(const std::vector<lookup::PressingEntry>& comparisons,
                             const std::optional<CurrentPressing>& current) {
    std::vector<PressingView> views;
    views.reserve(comparisons.size());
    for (const auto& entry : comparisons) views.push_back(view_of(entry));
    ComparisonsContent content = build_comparisons(views, current, lookup::dr_db_url());
    if (!content.visible) {
        header_->clear();
        list_->clear();
        hide();
        return;
    }
    header_->setText(QString::fromStdString(content.header_html));
    list_->setText(QString::fromStdString(content.list_html));
    list_->show();
    show();
}

void DRComparisons::set_pending() {
    header_->setText(QStringLiteral("Otros pressings — ") + QString::fromUtf8(PENDING_TEXT));
    list_->clear();
    list_->hide();
    show();
}

}  // namespace pellora
