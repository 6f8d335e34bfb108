// The provenance of a stream in Spanish words: the command line's
// "Procedencia:" value, the interpretation's resolution sentence, and the
// window's badge text with its explanation.
#pragma once

#include <optional>
#include <string>

#include "lookup/provenance/provenance.h"

namespace lookup {

// "44,1" for 44100 Hz, "96" for 96000 Hz: kHz with a decimal comma and no
// ",0".
std::string khz_text(long long hz);

// One line: the verdict and its figures, e.g. "sobremuestreado desde
// 44,1 kHz — 24 de 24 bits efectivos, ancho de banda 21,4 kHz (confianza 92 %)".
std::string provenance_line(const Provenance& p);

// The resolution sentence when the file lacks what its container promises
// (upsampled, padded or of lossy origin); nullopt for a genuine or unknown
// verdict, whose resolution sentence stays as it was.
std::optional<std::string> provenance_resolution(const Provenance& p, long long sample_rate_hz);

// Badge text ("Hi-res real", "Posible upsampling", "Posible origen con
// pérdida", "16 bits efectivos") and its explanation; nullopt when there is
// nothing worth a badge (unknown verdict, or a genuine file of CD resolution).
struct ProvenanceBadgeText {
    std::string text;
    std::string explanation;
};
std::optional<ProvenanceBadgeText> provenance_badge(const Provenance& p, long long sample_rate_hz);

}  // namespace lookup
