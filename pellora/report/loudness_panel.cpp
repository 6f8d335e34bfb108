/*
 * Lays out four badges in a row and passes each its figure as text with a colour. Figures and
 * loudness range arrive separately: set_data writes the values, set_lra only the caption under
 * LUFS, so neither disturbs the other. set_pending and reset cover both, which clears what an
 * earlier file left. plain_text reads the labels, so it gives what is on show at that moment.
 */
#include "pellora/report/loudness_panel.h"

#include <QFrame>
#include <QHBoxLayout>

#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "pellora/look/text_format.h"

namespace pellora {
namespace {

QFrame* vertical_line(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(BORDER));
    return line;
}

// An absent value becomes an empty text, which the badge turns into its dash.
QString text_of(std::optional<double> value) {
    return value ? QString::fromStdString(signed_fixed(*value, 1)) : QString();
}

}  // namespace

LoudnessPanel::LoudnessPanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    peak_ = new LoudnessBadge(QStringLiteral("Peak dBFS"), this);
    rms_ = new LoudnessBadge(QStringLiteral("RMS dB"), this);
    lufs_ = new LoudnessBadge(QStringLiteral("LUFS"), this);
    tpeak_ = new LoudnessBadge(QStringLiteral("True Peak"), this);
    peak_->setToolTip(QStringLiteral("Pico de muestra más alto del archivo, en dB respecto a la escala completa "
                                     "(rojo por encima de -1 dBFS, amarillo por encima de -3)."));
    rms_->setToolTip(QStringLiteral("Nivel medio (RMS) de todo el archivo, en dB respecto a la escala completa."));
    lufs_->setToolTip(QStringLiteral("Sonoridad integrada de todo el archivo según EBU R128, en LUFS; LRA es su "
                                     "rango de sonoridad, en LU."));
    tpeak_->setToolTip(QStringLiteral("Pico real entre muestras, medido sobremuestreando la señal: por encima de "
                                      "-1 dB puede saturar al convertirse o al codificarse."));
    LoudnessBadge* badges[] = {peak_, rms_, lufs_, tpeak_};
    for (int i = 0; i < 4; ++i) {
        // A line goes before each badge but the first, giving three lines for four badges. The
        // badges share the width through stretch 1, while the lines stay one pixel wide.
        if (i > 0) layout->addWidget(vertical_line(this));
        layout->addWidget(badges[i], 1);
    }
}

// Leaves the range caption as it was; call set_lra as well when a new file's figures come in.
void LoudnessPanel::set_data(std::optional<double> peak, std::optional<double> rms, std::optional<double> lufs,
                             std::optional<double> true_peak) {
    peak_->set_value(text_of(peak), peak_color(peak));
    rms_->set_value(text_of(rms), ACCENT);
    lufs_->set_value(text_of(lufs), ACCENT);
    tpeak_->set_value(text_of(true_peak), peak_color(true_peak));
}

void LoudnessPanel::set_lra(std::optional<double> lra) {
    lufs_->caption_label()->setText(QString::fromStdString(lufs_caption(lra)));
}

void LoudnessPanel::set_pending() {
    for (LoudnessBadge* badge : {peak_, rms_, lufs_, tpeak_}) badge->set_pending();
    // The badges' own set_pending keeps their captions, so the previous file's range has to be
    // removed separately.
    set_lra(std::nullopt);
}

QString LoudnessPanel::plain_text() const {
    QStringList parts;
    for (const LoudnessBadge* badge : {peak_, rms_, lufs_, tpeak_})
        parts << badge->caption_label()->text() + QStringLiteral(": ") + badge->value_label()->text();
    return parts.join(QStringLiteral("  ·  "));
}

// Returns to dashes rather than the pending text, for when no measurement is awaited.
void LoudnessPanel::reset() {
    for (LoudnessBadge* badge : {peak_, rms_, lufs_, tpeak_}) badge->set_value(QString());
    set_lra(std::nullopt);
}

}  // namespace pellora
