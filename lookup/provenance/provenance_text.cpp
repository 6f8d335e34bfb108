/*
 * Turns a Provenance and its measured figures into Spanish text, building strings only and keeping
 * no state. A first group of functions phrases single findings, and evidence_sentence joins the
 * phrases already stored in p.evidence. provenance_line states the verdict with its figures, while
 * provenance_resolution takes a sentence from resolution_finding and appends the evidence.
 * provenance_badge sits on top of both, using the resolution sentence where there is one and
 * provenance_line otherwise. Verdicts are compared as plain strings, so one that is not handled
 * here reads as "indeterminado" in the line and gets no badge.
 */
#include "lookup/provenance/provenance_text.h"

#include <cmath>
#include <cstdio>

namespace lookup {

std::string khz_text(long long hz) {
    char buf[32];
    if (hz % 1000 == 0) {
        std::snprintf(buf, sizeof buf, "%lld", hz / 1000);
    } else {
        // Rounding to one decimal can itself produce a ".0": 21999 Hz prints as "22.0", which is
        // cut to "22" so that it reads like an even 22000.
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(hz) / 1000.0);
        const std::string s = buf;
        if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) return s.substr(0, s.size() - 2);
    }
    return buf;
}

// Works in integers, rounding to hundredths of a kHz: 22050 leaves 50 Hz, (50 + 5) / 10 is 5, and
// the padded "%02lld" makes that "22.05" rather than "22.5".
std::string khz_exact_text(long long hz) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%lld.%02lld", hz / 1000, (hz % 1000 + 5) / 10 % 100);
    std::string t = buf;
    // From 995 Hz upwards the hundredths round to 100 and would have to carry into the whole kHz,
    // which the text above does not do. khz_text carries: 47995 comes out as "48".
    if ((hz % 1000 + 5) / 10 >= 100) return khz_text(hz);
    while (t.back() == '0') t.pop_back();
    // The point stops the loop above, so zeros of the whole part survive: "20.00" shrinks to "20."
    // and then to "20".
    if (t.back() == '.') t.pop_back();
    return t;
}

namespace {

std::string whole(double v) { return std::to_string(std::lround(v)); }

// Rounding to whole hertz first lets a measured 15999.7 become 16000 and read as "16".
std::string khz_of(double hz) { return khz_text(std::llround(hz)); }

}  // namespace

std::string evidence_too_little_sound() { return "demasiado poco sonido para juzgar la procedencia"; }

// The step is placed at half the source rate, so 44100 reads as "22.05 kHz" beside "44.1 kHz". One
// decimal would lose the 22.05, hence khz_exact_text.
std::string evidence_nyquist_step(double step_db, int source_rate) {
    return "escalón de " + whole(step_db) + " dB en " + khz_exact_text(source_rate / 2) + " kHz, donde termina una fuente de " +
           khz_exact_text(source_rate) + " kHz";
}

std::string evidence_frame_grid(const FrameGrid& g) {
    const std::string head =
        "rejilla de tramas de " + g.codec + " (" + std::to_string(g.block) + " muestras, fase " + std::to_string(g.offset) + "): ";
    const std::string where = ", en " + std::to_string(g.stretches_agreeing) + " de " + std::to_string(g.stretches) + " tramos";
    // The "celt" window is argued by level: a band at -95 dB where other phases have -80 reads as
    // 15 dB below them. Other windows are argued by the share of zero coefficients, held as
    // fractions, so 0.62 reads as 62 %.
    if (g.window == "celt")
        return head + "la banda por encima de 20 kHz, que el códec deja vacía, queda " + whole(g.usual_band_db - g.band_db) +
               " dB por debajo de las demás fases" + where;
    return head + whole(g.zero_share * 100) + " % de coeficientes nulos frente a " + whole(g.usual_share * 100) +
           " % en otras fases" + where;
}

std::string evidence_lossy_cutoff(double cutoff_hz, double holes_db) {
    // From 3 dB of holes upwards the phrase cites them as a second sign; below that it rests on
    // where the cut-off lies.
    return "corte abrupto en " + khz_of(cutoff_hz) + " kHz" +
           (holes_db >= 3.0 ? " con huecos por debajo, propio de un codificador con pérdida"
                            : ", donde lo ponen los codificadores con pérdida");
}

std::string evidence_cutoff_alone(double cutoff_hz) {
    return "corte abrupto en " + khz_of(cutoff_hz) +
           " kHz sin otra señal de un codificador: muchos másteres terminan ahí, el origen queda sin determinar";
}

std::string evidence_padded(int effective_bits, int container_bits) {
    return std::to_string(effective_bits) + " de " + std::to_string(container_bits) + " bits efectivos: los " +
           std::to_string(container_bits - effective_bits) + " bits inferiores nunca se usan";
}

std::string evidence_genuine(int bandwidth_hz, int sample_rate, std::optional<double> step_db) {
    // Only from 88200 Hz upwards can a stream hold sound above both 22.05 and 24 kHz, so only
    // there are the two steps mentioned. A negative step is shown as 0 dB, and step_db is ignored
    // at lower rates.
    if (sample_rate >= 88200)
        return "contenido hasta " + khz_text(bandwidth_hz) + " kHz sin escalón en 22.05 ni en 24 kHz" +
               (step_db ? " (" + whole(std::max(*step_db, 0.0)) + " dB como mucho)" : std::string());
    return "sin rejilla de tramas ni corte de un codificador con pérdida; contenido hasta " + khz_text(bandwidth_hz) + " kHz";
}

std::string evidence_dsd_pcm_edge(double cutoff_hz, double depth_db) {
    return "corte abrupto de un máster PCM en " + khz_of(cutoff_hz) + " kHz, " + whole(depth_db) +
           " dB sobre el valle que lo separa del ruido del modulador";
}

std::string evidence_dsd_noise(double rise_db, int bandwidth_hz) {
    return "el ruido ultrasónico del modulador sube " + whole(rise_db) + " dB sin el corte de un máster PCM; contenido hasta " +
           khz_text(bandwidth_hz) + " kHz";
}

std::string evidence_dsd_band_end(int bandwidth_hz) {
    return "DSD: la banda de audio termina en " + khz_text(bandwidth_hz) + " kHz; no hay más pruebas de su origen";
}

std::string evidence_lossy_format() { return "formato con pérdida: el archivo no guarda muestras propias"; }

// Zero container bits tell a lossy file from a PCM file of lossy origin: both carry the verdict
// "lossy", but the second has a real depth such as 16. provenance_resolution and provenance_badge
// test this first, since their wording would otherwise speak of a container of 0 bits.
bool lossy_format(const Provenance& p) { return p.verdict == "lossy" && p.container_bits == 0; }

std::string evidence_sentence(const Provenance& p) {
    if (p.evidence.empty()) return "";
    std::string s = "Indicios: ";
    for (std::size_t i = 0; i < p.evidence.size(); ++i) s += (i ? "; " : "") + p.evidence[i].text;
    return s + ".";
}

namespace {

std::string container(const Provenance& p, long long rate) {
    return "Contenedor de " + std::to_string(p.container_bits) + " bits / " + khz_text(rate) + " kHz";
}

std::string bits(const Provenance& p) {
    return std::to_string(p.effective_bits) + " de " + std::to_string(p.container_bits) + " bits efectivos";
}

}  // namespace

std::string provenance_line(const Provenance& p) {
    // A lossy format has no bit depth to speak of (the decoder's floats are not the file's).
    if (lossy_format(p))
        return "formato con pérdida" + (p.bandwidth_hz > 0 ? " — ancho de banda " + khz_text(p.bandwidth_hz) + " kHz" : std::string()) +
               " (confianza " + std::to_string(p.confidence) + " %)";
    std::string what;
    // An absent cut-off or source rate only drops its parenthesis or "desde" part; the verdict is
    // still named.
    if (p.verdict == "lossy")
        what = "origen con pérdida" + (p.lossy_cutoff_hz ? " (corte en ~" + khz_text(*p.lossy_cutoff_hz) + " kHz)" : std::string());
    else if (p.verdict == "upsampled")
        what = "sobremuestreado" + (p.upsampled_from_hz ? " desde " + khz_text(*p.upsampled_from_hz) + " kHz" : std::string());
    else if (p.verdict == "padded")
        what = "relleno hasta " + std::to_string(p.container_bits) + " bits";
    else if (p.verdict == "genuine")
        what = "auténtico";
    else
        what = "indeterminado";
    return what + " — " + bits(p) + ", ancho de banda " + khz_text(p.bandwidth_hz) + " kHz (confianza " +
           std::to_string(p.confidence) + " %)";
}

namespace {

// The finding's sentence, then the evidence behind it.
std::string with_evidence(const std::string& sentence, const Provenance& p) {
    const std::string evidence = evidence_sentence(p);
    return evidence.empty() ? sentence : sentence + " " + evidence;
}

std::optional<std::string> resolution_finding(const Provenance& p, long long rate) {
    // Filled only when the effective depth is known and below the container's: 16 in 24 gives "
    // con 16 bits efectivos", while 24 in 24, or an effective depth of 0, gives nothing. It starts
    // with a blank because it is glued straight after the container text.
    const std::string fewer_bits =
        p.effective_bits > 0 && p.effective_bits < p.container_bits ? " con " + std::to_string(p.effective_bits) + " bits efectivos" : "";
    // The case with a cut-off must come before the plain "lossy" one, which would otherwise catch
    // it and name the frame grid as the reason.
    if (p.verdict == "lossy" && p.lossy_cutoff_hz)
        return container(p, rate) + fewer_bits + " y un corte abrupto del espectro en ~" + khz_text(*p.lossy_cutoff_hz) +
               " kHz, propio de un codificador con pérdida: probablemente decodificado desde un MP3, AAC u Opus.";
    if (p.verdict == "lossy")
        return container(p, rate) + fewer_bits +
               " con la rejilla de tramas de un codificador con pérdida: probablemente decodificado desde un MP3, AAC, Ogg Vorbis u Opus.";
    if (p.verdict == "upsampled" && p.upsampled_from_hz) {
        // Source rates up to 48000 are called "CD" bandwidth; above that the band is half the
        // rate, so 96000 reads as "48 kHz".
        const std::string band = *p.upsampled_from_hz <= 48000 ? "CD" : khz_text(*p.upsampled_from_hz / 2) + " kHz";
        // The joining word depends on what came before: " con ancho de banda de CD", or " con 16
        // bits efectivos y ancho de banda de CD".
        return container(p, rate) + (fewer_bits.empty() ? " con" : fewer_bits + " y") + " ancho de banda de " + band +
               ": probablemente convertido desde una fuente de " + khz_text(*p.upsampled_from_hz) + " kHz.";
    }
    if (p.verdict == "padded")
        return container(p, rate) + fewer_bits + ": los bits inferiores están siempre a cero, probablemente procede de un máster de " +
               std::to_string(p.effective_bits) + " bits.";
    // Also reached by an "upsampled" verdict without a source rate, for which provenance_badge
    // falls back to provenance_line.
    return std::nullopt;
}

}  // namespace

std::optional<std::string> provenance_resolution(const Provenance& p, long long rate) {
    if (lossy_format(p)) return std::nullopt;
    const auto finding = resolution_finding(p, rate);
    if (!finding) return std::nullopt;
    return with_evidence(*finding, p);
}

std::optional<ProvenanceBadgeText> provenance_badge(const Provenance& p, long long rate) {
    if (lossy_format(p)) return std::nullopt;
    const std::string confidence = " Confianza: " + std::to_string(p.confidence) + " %.";
    // Carries its own leading blank, so the explanations below can append it without checking for
    // an empty one. The branch for lossy, upsampled and padded leaves it out, because its text
    // already ends with the evidence.
    const std::string evidence = p.evidence.empty() ? "" : " " + evidence_sentence(p);
    // An inconclusive finding worth showing: a cut-off that many masters
    // share, a DSD band with nothing more to tell.
    const bool told_unknown = p.verdict == "unknown" && !p.evidence.empty() &&
                              (p.evidence.front().rule == "cutoff_alone" || p.evidence.front().rule == "dsd_band_end");
    // Must stay ahead of the DSD branch, which returns no badge for an unknown verdict and would
    // swallow "dsd_band_end". Only the first piece of evidence is looked at, and the confidence is
    // not shown.
    if (told_unknown) return ProvenanceBadgeText{"Origen incierto", evidence_sentence(p)};
    // DSD is recognised by its single-bit container and worded apart, since effective bits mean
    // nothing there. Verdicts other than these two end without a badge.
    if (p.container_bits == 1) {  // DSD
        if (p.verdict == "upsampled" && p.upsampled_from_hz)
            return ProvenanceBadgeText{"Posible upsampling", "DSD con el corte abrupto de un máster PCM de " + khz_text(*p.upsampled_from_hz) +
                                                             " kHz por debajo del ruido del modulador." + evidence + confidence};
        if (p.verdict == "genuine")
            return ProvenanceBadgeText{"Hi-res real", "DSD con el ruido ultrasónico del modulador y contenido hasta " +
                                                      khz_text(p.bandwidth_hz) + " kHz, sin el corte de un máster PCM." + evidence +
                                                      confidence};
        return std::nullopt;
    }
    if (p.verdict == "lossy" || p.verdict == "upsampled" || p.verdict == "padded") {
        const std::string text = p.verdict == "lossy"       ? "Posible origen con pérdida"
                                 : p.verdict == "upsampled" ? "Posible upsampling"
                                                            : std::to_string(p.effective_bits) + " bits efectivos";
        // The evidence is added once on either path: provenance_resolution appends it itself, and
        // the fallback line gets it from with_evidence. Only the confidence is left to add.
        return ProvenanceBadgeText{text, provenance_resolution(p, rate).value_or(with_evidence(provenance_line(p), p)) + confidence};
    }
    // Either a rate above 48000 or a depth above 16 bits is enough: 24 bits at 44100 earns the
    // badge, 16 bits at 44100 does not.
    if (p.verdict == "genuine" && (rate > 48000 || p.container_bits > 16))
        return ProvenanceBadgeText{"Hi-res real", "Sin indicios de conversión: " + bits(p) + " y contenido hasta " +
                                                  khz_text(p.bandwidth_hz) + " kHz." + evidence + confidence};
    return std::nullopt;
}

}  // namespace lookup
