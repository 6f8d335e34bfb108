/*
 * Turns the measured figures of one record into Spanish sentences and joins them into one
 * paragraph. Each topic has its own function, which compares its figures with fixed thresholds and
 * returns either one sentence or nothing when a figure is absent or falls in an unremarkable
 * range. The DR text is parsed once and feeds both the band sentence and the comparison with other
 * pressings. The functions share no state and leave the record unchanged, but they see only what
 * it holds at the call, so the measurements must be in it beforehand.
 */
#include "lookup/pipeline/interpretation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/text.h"
#include "lookup/provenance/provenance_text.h"

namespace lookup {

namespace {

// Numbers as printf rounds them: the exact binary value, halves to even.
using common::text::format_number;

// The plus flag prints a sign on positive values too, so a level of 0.3 reads "+0.3" and cannot be
// mistaken for a negative one.
std::string signed1(double v) { return format_number("%+.1f", v); }
std::string plain1(double v) { return format_number("%.1f", v); }
std::string plain0(double v) { return format_number("%.0f", v); }

// Decimal digits (an optional sign allowed) to a whole number.
std::optional<long long> whole_number(const std::string& s) {
    if (s.empty()) return std::nullopt;
    size_t i = (s[0] == '-' || s[0] == '+') ? 1 : 0;
    if (i == s.size()) return std::nullopt;
    // Each character is checked first because stoll skips leading blanks and stops quietly at the
    // first non-digit: "12 dB" would otherwise pass as 12. With at least one digit assured,
    // running out of range is the only way the conversion can still fail.
    for (size_t k = i; k < s.size(); ++k)
        if (s[k] < '0' || s[k] > '9') return std::nullopt;
    try {
        return std::stoll(s);
    } catch (const std::out_of_range&) {
        return std::nullopt;  // more digits than any DR value has
    }
}

// An unmeasured DR may be absent, empty or "NA"; all three give no number, which silences both the
// band and the comparison.
std::optional<long long> record_dr(const LookupResult& r) {
    if (!r.dr || r.dr->empty() || *r.dr == "NA") return std::nullopt;
    return whole_number(*r.dr);
}

// The bands are tested from the top down, so each test relies on the earlier ones having failed:
// DR13 misses 14 and lands in the 10 to 13 band. Every number gets a sentence, and whatever is
// below 7 takes the last one.
std::optional<std::string> dr_band(std::optional<long long> dr) {
    if (!dr) return std::nullopt;
    if (*dr >= 14)
        return "El rango dinámico es amplio — la diferencia entre pasajes suaves y fuertes se "
               "preserva íntegramente. Esto permite percibir matices de expresión, reverberación "
               "natural y separación entre instrumentos.";
    if (*dr >= 10)
        return "El rango dinámico se mantiene en un nivel saludable — hay espacio para variaciones "
               "de intensidad entre secciones sin compresión evidente.";
    if (*dr >= 7)
        return "El rango dinámico es moderado — la señal muestra cierta compresión que reduce la "
               "distancia entre pasajes suaves y fuertes. La microdinámica puede verse atenuada.";
    return "El rango dinámico es reducido — la señal presenta una compresión intensa que aplana las "
           "variaciones de intensidad. Los transitorios y la separación entre instrumentos se ven "
           "afectados.";
}

// The distance to 0 dBFS picks the sentence: a peak of -1.4 leaves 1.4 dB and counts as reduced.
// From 2 to 6 dB inclusive nothing is said.
std::optional<std::string> headroom(const LookupResult& r) {
    if (!r.peak_dbfs) return std::nullopt;
    const double peak = *r.peak_dbfs;
    const double room = std::fabs(peak);
    if (room < 0.5)
        return "El pico máximo está a " + signed1(peak) +
               " dBFS — prácticamente sin margen antes del techo digital. Existe riesgo de "
               "clipping intersample en conversiones DA.";
    if (room < 2)
        return "El headroom es reducido (" + plain1(room) +
               " dB). La señal se acerca al límite digital, lo que deja poco margen para "
               "reconstrucción intersample.";
    if (room > 6)
        return "Hay " + plain1(room) +
               " dB de headroom — la masterización deja margen amplio respecto al techo digital.";
    return std::nullopt;
}

// Both peaks must be known, even though the first test looks at the true peak alone. That test
// wins when both apply; otherwise the gap decides: -4.0 over a sample peak of -6.0 is reported as
// "+2.0" dB.
std::optional<std::string> true_peak(const LookupResult& r) {
    if (!r.true_peak || !r.peak_dbfs) return std::nullopt;
    const double tpk = *r.true_peak, peak = *r.peak_dbfs;
    if (tpk > -0.3)
        return "El True Peak alcanza " + signed1(tpk) +
               " dBFS — los picos intersample superan el nivel de pico muestral. Esto puede "
               "generar distorsión en DACs o codificadores lossy.";
    if (tpk > peak + 1.5)
        return "El True Peak (" + signed1(tpk) + " dBFS) supera el pico muestral (" + signed1(peak) +
               " dBFS) en " + signed1(tpk - peak) + " dB, indicando actividad intersample significativa.";
    return std::nullopt;
}

// The limits are strict: -9.5 is very high, -12 is above the streaming reference, and everything
// from -20 to -14, both ends included, yields no sentence.
std::optional<std::string> loudness(const LookupResult& r) {
    if (!r.lufs) return std::nullopt;
    const double lufs = *r.lufs;
    if (lufs > -10)
        return "La sonoridad integrada es muy elevada (" + signed1(lufs) +
               " LUFS). El nivel medio está próximo al techo, lo que produce una sensación de "
               "volumen constante con menor contraste dinámico.";
    if (lufs > -14)
        return "La sonoridad integrada (" + signed1(lufs) +
               " LUFS) está por encima del nivel de referencia de streaming (-14 LUFS). La mezcla "
               "tiene densidad elevada.";
    if (lufs < -20)
        return "La sonoridad integrada es baja (" + signed1(lufs) +
               " LUFS), propia de una masterización con amplio margen dinámico o de un género con "
               "mucha variación de intensidad.";
    return std::nullopt;
}

std::optional<std::string> format(const LookupResult& r) {
    if (!r.sample_rate) return std::nullopt;
    // The rate is either a text label or a number. A label gets a sentence only if it contains
    // "DSD" in any letter case, and is quoted in its original spelling.
    if (const auto* label = std::get_if<std::string>(&*r.sample_rate)) {
        std::string upper = *label;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        if (upper.find("DSD") != std::string::npos)
            return "El archivo es " + *label +
                   " (1-bit, modulación delta-sigma). La señal se captura como flujo de bits a alta "
                   "velocidad en lugar de muestras PCM discretas.";
        return std::nullopt;
    }
    // Both ways out of the label branch return, so the variant no longer holds a string here.
    const long long rate = std::get<long long>(*r.sample_rate);
    if (!r.bit_depth || *r.bit_depth == 0 || rate == 0) return std::nullopt;
    const long long bps = *r.bit_depth;
    // 44100 / 1000.0 gives the same double as the literal 44.1, so a CD-rate file does not slip
    // past the strict comparison below.
    const double khz = static_cast<double>(rate) / 1000.0;
    // A file that lacks what its container promises is not praised for it.
    if (r.provenance)
        if (auto sentence = provenance_resolution(*r.provenance, rate)) return sentence;
    // Both figures must exceed CD: 24-bit at 48 kHz qualifies, while 24-bit at 44.1 kHz matches
    // neither this test nor the next and gets no sentence.
    if (bps > 16 && khz > 44.1)
        return "La resolución es " + std::to_string(bps) + "-bit / " + plain1(khz) +
               " kHz — superior al estándar CD (16/44.1). El mayor rango dinámico teórico y la "
               "banda de frecuencia extendida permiten mayor fidelidad en la captura y "
               "procesamiento de la señal.";
    // The quoted response limit is half the sample rate, so 48 kHz prints 24.0.
    if (bps == 16 && khz <= 48)
        return "La resolución es estándar CD (" + std::to_string(bps) + "-bit / " + plain1(khz) +
               " kHz), con ~96 dB de rango dinámico teórico y respuesta hasta " + plain1(khz / 2) +
               " kHz.";
    return std::nullopt;
}

// Entries without a whole-number DR are skipped, so the count in the text is that of usable
// values, not of rows. The empty check also protects the division and the dereferencing of the
// minimum and maximum.
std::optional<std::string> comparison(const LookupResult& r, std::optional<long long> dr) {
    if (!dr || r.dr_comparisons.empty()) return std::nullopt;
    std::vector<long long> values;
    for (const auto& e : r.dr_comparisons)
        if (e.dr)
            if (auto v = whole_number(*e.dr)) values.push_back(*v);
    if (values.empty()) return std::nullopt;
    const auto count = std::to_string(values.size());
    double sum = 0;
    for (auto v : values) sum += static_cast<double>(v);
    const double avg = sum / static_cast<double>(values.size());
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    // Negative means this edition is more compressed than the average. DR8 against 11, 12 and 13
    // gives 8 - 12 = -4, the strongest wording. The thresholds use the unrounded average; only the
    // text rounds it.
    const double diff = static_cast<double>(*dr) - avg;
    const std::string avg_text = plain0(avg);
    // On each side the test for 4 must precede the one for 2, or the milder sentence would hide
    // the stronger.
    if (diff <= -4)
        return "Comparado con " + count + " pressings documentados (rango DR" + std::to_string(*lo) +
               "–DR" + std::to_string(*hi) + ", media DR" + avg_text +
               "), esta edición presenta un rango dinámico significativamente inferior, lo que "
               "sugiere una masterización altamente comprimida respecto a versiones anteriores.";
    if (diff <= -2)
        return "Frente a " + count + " pressings documentados (media DR" + avg_text +
               "), esta edición queda por debajo del promedio en rango dinámico — posible "
               "remasterización con mayor compresión.";
    if (diff >= 4)
        return "Con DR" + std::to_string(*dr) + " frente a una media de DR" + avg_text + " en " +
               count +
               " pressings documentados, esta edición es de las que mejor preservan el rango "
               "dinámico original.";
    if (diff >= 2)
        return "Esta edición supera el promedio (DR" + avg_text + ") de " + count +
               " pressings documentados — la masterización conserva más dinámica que la mayoría.";
    // Agreement is claimed only with three or more values; a gap of at least 1 but under 2 stays
    // without comment.
    if (std::fabs(diff) < 1 && values.size() >= 3)
        return "El rango dinámico es consistente con la media (DR" + avg_text + ") de " + count +
               " pressings documentados.";
    return std::nullopt;
}

}  // namespace

std::string technical_interpretation(const LookupResult& record) {
    const auto dr = record_dr(record);
    std::string out;
    // The list order is the order of the paragraph. All six results are computed before the loop
    // starts, and they must share one return type for the braced list to compile.
    for (const auto& sentence : {dr_band(dr), headroom(record), true_peak(record), loudness(record),
                                 format(record), comparison(record, dr)}) {
        if (!sentence) continue;
        // The space goes in only once there is text, so skipped sentences leave no leading or
        // double blanks.
        if (!out.empty()) out += ' ';
        out += *sentence;
    }
    return out;
}

}  // namespace lookup
