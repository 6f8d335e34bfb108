#include "lookup/provenance/provenance_text.h"

#include <cstdio>

namespace lookup {

std::string khz_text(long long hz) {
    char buf[32];
    if (hz % 1000 == 0) {
        std::snprintf(buf, sizeof buf, "%lld", hz / 1000);
    } else {
        std::snprintf(buf, sizeof buf, "%.1f", static_cast<double>(hz) / 1000.0);
        for (char* c = buf; *c; ++c)
            if (*c == '.') *c = ',';
        const std::string s = buf;
        if (s.size() > 2 && s.compare(s.size() - 2, 2, ",0") == 0) return s.substr(0, s.size() - 2);
    }
    return buf;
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
    std::string what;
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

std::optional<std::string> provenance_resolution(const Provenance& p, long long rate) {
    const std::string fewer_bits =
        p.effective_bits > 0 && p.effective_bits < p.container_bits ? " con " + std::to_string(p.effective_bits) + " bits efectivos" : "";
    if (p.verdict == "lossy" && p.lossy_cutoff_hz)
        return container(p, rate) + fewer_bits + " y un corte abrupto del espectro en ~" + khz_text(*p.lossy_cutoff_hz) +
               " kHz, propio de un codificador con pérdida: probablemente decodificado desde un MP3, AAC u Opus.";
    if (p.verdict == "upsampled" && p.upsampled_from_hz) {
        const std::string band = *p.upsampled_from_hz <= 48000 ? "CD" : khz_text(*p.upsampled_from_hz / 2) + " kHz";
        return container(p, rate) + (fewer_bits.empty() ? " con" : fewer_bits + " y") + " ancho de banda de " + band +
               ": probablemente convertido desde una fuente de " + khz_text(*p.upsampled_from_hz) + " kHz.";
    }
    if (p.verdict == "padded")
        return container(p, rate) + fewer_bits + ": los bits inferiores están siempre a cero, probablemente procede de un máster de " +
               std::to_string(p.effective_bits) + " bits.";
    return std::nullopt;
}

std::optional<ProvenanceBadgeText> provenance_badge(const Provenance& p, long long rate) {
    const std::string confidence = " Confianza: " + std::to_string(p.confidence) + " %.";
    if (p.container_bits == 1) {  // DSD
        if (p.verdict == "upsampled" && p.upsampled_from_hz)
            return ProvenanceBadgeText{"Posible upsampling", "DSD con el corte abrupto de un máster PCM de " + khz_text(*p.upsampled_from_hz) +
                                                             " kHz por debajo del ruido del modulador." + confidence};
        if (p.verdict == "genuine")
            return ProvenanceBadgeText{"Hi-res real", "DSD con el ruido ultrasónico del modulador y contenido hasta " +
                                                      khz_text(p.bandwidth_hz) + " kHz, sin el corte de un máster PCM." + confidence};
        return std::nullopt;
    }
    if (p.verdict == "lossy" || p.verdict == "upsampled" || p.verdict == "padded") {
        const std::string text = p.verdict == "lossy"       ? "Posible origen con pérdida"
                                 : p.verdict == "upsampled" ? "Posible upsampling"
                                                            : std::to_string(p.effective_bits) + " bits efectivos";
        return ProvenanceBadgeText{text, provenance_resolution(p, rate).value_or(provenance_line(p)) + confidence};
    }
    if (p.verdict == "genuine" && (rate > 48000 || p.container_bits > 16))
        return ProvenanceBadgeText{"Hi-res real", "Sin indicios de conversión: " + bits(p) + " y contenido hasta " +
                                                  khz_text(p.bandwidth_hz) + " kHz." + confidence};
    return std::nullopt;
}

}  // namespace lookup
