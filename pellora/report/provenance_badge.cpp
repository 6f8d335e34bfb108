/*
 * Turns a provenance verdict into a small coloured label with a tooltip, or hides the label when
 * there is nothing to say.
 */
#include "pellora/report/provenance_badge.h"

#include "lookup/provenance/provenance_text.h"
#include "pellora/look/palette.h"

namespace pellora {

ProvenanceBadge::ProvenanceBadge(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    hide();
}

void ProvenanceBadge::set_provenance(const std::optional<lookup::Provenance>& provenance, std::optional<long long> rate_hz) {
    // A missing rate is passed on as 0. Without a provenance the call is skipped, so a badge that
    // is set also means that provenance is set, which the colour choice below relies on.
    const auto badge = provenance ? lookup::provenance_badge(*provenance, rate_hz.value_or(0)) : std::nullopt;
    if (!badge) {
        clear();
        setToolTip(QString());
        hide();
        return;
    }
    // Green for genuine, red for a lossy origin, grey when the origin is
    // unknown, yellow for the rest.
    const char* colour = provenance->verdict == "genuine" ? GREEN
                         : provenance->verdict == "lossy" ? RED
                         : provenance->verdict == "unknown" ? MUTED
                                                            : YELLOW;
    setText(QString::fromStdString(badge->text));
    setToolTip(QString::fromStdString(badge->explanation));
    // The one colour fills both %1 places, so the text and its border match.
    setStyleSheet(QStringLiteral("color: %1; border: 1px solid %1; border-radius: 8px; padding: 1px 8px; font-size: 11px;")
                      .arg(colour));
    show();
}

}  // namespace pellora
