// The provenance of a stream in Spanish words: the command line's
// "Procedencia:" value, the interpretation's resolution sentence, and the
// window's badge text with its explanation.
#pragma once

#include <optional>
#include <string>

#include "lookup/provenance/provenance.h"

namespace lookup {

// "44.1" for 44100 Hz, "96" for 96000 Hz: kHz with a decimal point (as
// every figure of the report and the interpretation has it) and no ".0".
std::string khz_text(long long hz);

// "22.05" for 22050 Hz, "44.1" for 44100, "24" for 24000: kHz to the
// hertz that matters, decimal point, no trailing zeros.
std::string khz_exact_text(long long hz);

// The findings behind a verdict, one Spanish phrase each (the evidence's
// "text"), in the window's number style.
std::string evidence_too_little_sound();
std::string evidence_nyquist_step(double step_db, int source_rate);
std::string evidence_frame_grid(const FrameGrid& grid);
std::string evidence_lossy_cutoff(double cutoff_hz, double holes_db);
std::string evidence_cutoff_alone(double cutoff_hz);
std::string evidence_padded(int effective_bits, int container_bits);
std::string evidence_genuine(int bandwidth_hz, int sample_rate, std::optional<double> step_db);
std::string evidence_dsd_pcm_edge(double cutoff_hz, double depth_db);
std::string evidence_dsd_noise(double rise_db, int bandwidth_hz);
std::string evidence_dsd_band_end(int bandwidth_hz);
std::string evidence_lossy_format();

// A stream of a lossy format (MP3, AAC…), which has no bit depth of its own.
bool lossy_format(const Provenance& p);

// The evidence's phrases as one sentence ("Indicios: a; b."), empty
// without evidence.
std::string evidence_sentence(const Provenance& p);

// One line: the verdict and its figures, e.g. "sobremuestreado desde
// 44.1 kHz — 24 de 24 bits efectivos, ancho de banda 21.4 kHz (confianza 92 %)".
std::string provenance_line(const Provenance& p);

// The resolution sentence when the file lacks what its container promises
// (upsampled, padded or of lossy origin); nullopt for a genuine or unknown
// verdict, whose resolution sentence stays as it was, and for a lossy
// format, which promises nothing.
std::optional<std::string> provenance_resolution(const Provenance& p, long long sample_rate_hz);

// Badge text ("Hi-res real", "Posible upsampling", "Posible origen con
// pérdida", "16 bits efectivos") and its explanation; nullopt when there is
// nothing worth a badge (unknown verdict, a genuine file of CD resolution, or
// a lossy format, which the file line already names).
struct ProvenanceBadgeText {
    std::string text;
    std::string explanation;
};
std::optional<ProvenanceBadgeText> provenance_badge(const Provenance& p, long long sample_rate_hz);

}  // namespace lookup
