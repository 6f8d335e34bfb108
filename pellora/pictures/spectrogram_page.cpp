/*
 * Puts two exclusive buttons above a spectrogram view and keeps both sides in step. A click
 * travels to the view through show_full_band; a change in the view returns through
 * pictures_changed to follow_view, which sets the checked button, the enabled state and the
 * tooltips. The view holds the state and the buttons mirror it.
 */
#include "pellora/pictures/spectrogram_page.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include "pellora/look/palette.h"
#include "pellora/pictures/picture_views.h"

namespace pellora {

SpectrogramPage::SpectrogramPage(QWidget* parent)
    : QWidget(parent), view_(new SpectrogramView()), standard_(new QToolButton()), full_band_(new QToolButton()) {
    standard_->setText(QStringLiteral("44.1 kHz"));
    full_band_->setText(QStringLiteral("banda completa"));
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    for (QToolButton* button : {standard_, full_band_}) {
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setFocusPolicy(Qt::StrongFocus);
        group->addButton(button);
    }
    standard_->setChecked(true);
    // Rules of equal weight go to the later one, so a checked button that is disabled takes the
    // dim text of :disabled but keeps the ACCENT border of :checked.
    setStyleSheet(QStringLiteral("QToolButton { background-color: %1; color: %2; border: 1px solid %3; "
                                 "padding: 2px 10px; font-size: 11px; }"
                                 "QToolButton:checked { color: %4; border-color: %4; }"
                                 "QToolButton:disabled { color: %3; }"
                                 "QToolButton:focus { border-color: %4; }")
                      .arg(PANEL, MUTED, BORDER, ACCENT));

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    row->addStretch(1);
    row->addWidget(standard_);
    row->addWidget(full_band_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 4, 4, 0);
    layout->setSpacing(2);
    layout->addLayout(row);
    layout->addWidget(view_);
    // The page is as tall as the picture and the switch.
    QSizePolicy policy = sizePolicy();
    policy.setVerticalPolicy(view_->sizePolicy().verticalPolicy());
    setSizePolicy(policy);

    // One connection is enough: the group is exclusive, so choosing standard_ unchecks this button
    // and arrives here with on == false. The comparison ends the loop when follow_view checks a
    // button to match the view.
    connect(full_band_, &QToolButton::toggled, view_, [this](bool on) {
        if (on != view_->full_band_shown()) view_->show_full_band(on);
    });
    connect(view_, &SpectrogramView::pictures_changed, this, [this] { follow_view(); });
    // No signal has come yet, so this first call sets the disabled state and the tooltips.
    follow_view();
}

// The switch shows what the view shows, and is offered only when there is
// a choice.
void SpectrogramPage::follow_view() {
    const bool choice = view_->has_full_band();
    standard_->setEnabled(choice);
    full_band_->setEnabled(choice);
    (view_->full_band_shown() ? full_band_ : standard_)->setChecked(true);
    const QString why = choice ? QStringLiteral("El espectrograma a 44.1 kHz (hasta 22 kHz) o la banda completa "
                                                "del archivo, hasta la mitad de su frecuencia de muestreo")
                               : QStringLiteral("Solo un archivo de más de 48 kHz tiene espectrograma de banda "
                                                "completa");
    standard_->setToolTip(why);
    full_band_->setToolTip(why);
}

}  // namespace pellora
