/*
 * Shows one DR figure as a large coloured number with its caption, and below it how far it lies
 * from the mean of other pressings. The constructor stacks three labels and ends in the empty
 * state. After that set_dr and set_pending each rewrite the texts and styles they need, so either
 * may follow the other. Number and caption share one colour, while the deviation line arrives as
 * ready rich text and is hidden when there is none.
 */
#include "pellora/report/dr_badge.h"

#include <QFont>
#include <QVBoxLayout>

#include "pellora/report/dr_deviation.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "pellora/report/report_text.h"
#include "pellora/look/text_format.h"

namespace pellora {
namespace {
QString colour_style(const char* colour, const char* size = nullptr) {
    QString style = QStringLiteral("color: %1;").arg(colour);
    if (size) style += QStringLiteral(" font-size: %1;").arg(size);
    return style;
}
}  // namespace

DRBadge::DRBadge(QWidget* parent) : QWidget(parent) {
    setFixedHeight(100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    value_ = new QLabel(QStringLiteral("—"), this);
    value_->setTextFormat(Qt::PlainText);
    QFont font = value_->font();
    font.setPointSize(36);
    font.setBold(true);
    value_->setFont(font);
    value_->setAlignment(Qt::AlignCenter);
    make_copyable(value_);
    value_->setToolTip(QStringLiteral("Rango dinámico (DR) de todo el archivo: cuánto sobresalen los picos del "
                                      "nivel de los pasajes más fuertes; cuanto más alto, menos comprimido está."));

    caption_ = new QLabel(QStringLiteral("Dynamic Range"), this);
    caption_->setTextFormat(Qt::PlainText);
    caption_->setAlignment(Qt::AlignCenter);

    deviation_ = new QLabel(this);
    deviation_->setTextFormat(Qt::RichText);
    deviation_->setAlignment(Qt::AlignCenter);
    deviation_->setStyleSheet(colour_style(MUTED, "11px"));
    make_copyable(deviation_);
    deviation_->setToolTip(QStringLiteral("Diferencia entre el DR de este archivo y la media del DR publicado para "
                                          "otras ediciones del mismo álbum."));
    deviation_->hide();

    layout->addWidget(value_);
    layout->addWidget(caption_);
    layout->addWidget(deviation_);
    // Starts as a dash in MUTED through the same branch that later handles a missing DR, which
    // also gives number and caption their first styles.
    set_dr(std::nullopt);
}

// Absent, empty, "NA" and unconvertible texts all leave `value` empty and end in the dash. The
// comparisons are not looked at then, as there is no figure to compare with them.
void DRBadge::set_dr(const std::optional<std::string>& dr, const std::vector<lookup::PressingEntry>& comparisons) {
    std::optional<long long> value;
    if (dr && !dr->empty() && *dr != "NA") value = parse_int(*dr);
    if (!value) {
        value_->setText(QStringLiteral("—"));
        value_->setStyleSheet(colour_style(MUTED));
        caption_->setStyleSheet(colour_style(MUTED, "11px"));
        deviation_->clear();
        deviation_->hide();
        return;
    }
    const char* colour = dr_color(static_cast<int>(*value));
    // The text is shown as it was given; the parsed number serves only for the colour and the
    // deviation.
    value_->setText(QStringLiteral("DR ") + QString::fromStdString(*dr));
    value_->setStyleSheet(colour_style(colour));
    caption_->setStyleSheet(colour_style(colour, "11px"));

    std::vector<std::optional<std::string>> others;
    others.reserve(comparisons.size());
    for (const auto& entry : comparisons) others.push_back(entry.dr);
    if (auto html = dr_deviation_html(*value, others)) {
        deviation_->setText(QString::fromStdString(*html));
        deviation_->show();
    } else {
        deviation_->clear();
        deviation_->hide();
    }
}

void DRBadge::set_pending() {
    value_->setText(QString::fromUtf8(PENDING_TEXT));
    // This sheet overrides the large bold font set in the constructor. The next set_dr replaces
    // the whole sheet, so that font applies again.
    value_->setStyleSheet(QStringLiteral("color: %1; font-size: 13px; font-weight: normal; font-style: italic;")
                              .arg(MUTED));
    caption_->setStyleSheet(colour_style(MUTED, "11px"));
    deviation_->clear();
    deviation_->hide();
}

}  // namespace pellora
