/*
 * Turns albums, tracks and scan counts into the Spanish words and coloured badges the window
 * shows. The functions work from their arguments alone and keep no state. track_badge() and
 * track_tooltip() test the same cases in the same order, so a change to one needs its match in the
 * other. Lines are joined piece by piece, and a missing piece takes its separator with it.
 */
#include "pellora/collection/collection_text.h"

#include <cmath>
#include <filesystem>

#include "lookup/provenance/provenance_text.h"
#include "pellora/look/palette.h"
#include "pellora/look/text_format.h"

namespace pellora {

namespace {

const std::string kDot = "  ·  ";

// Takes the singular for exactly 1, so 0 gives "0 pistas".
std::string count_of(long long n, const char* one, const char* many) {
    return thousands(n) + " " + (n == 1 ? one : many);
}

// Gives a text or whole-number member as text, so a year may be stored as "1999" or 1999. A
// missing key, another type or a `j` that is not an object gives an empty string.
std::string member(const nlohmann::ordered_json& j, const char* key) {
    if (!j.is_object()) return {};
    const auto it = j.find(key);
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number_integer()) return std::to_string(it->get<long long>());
    return {};
}

// The verdict badge of an album, with its share of tracks when only some
// have the verdict.
std::optional<Badge> verdict_badge(const collection::AlbumRow& a) {
    // With 3 tracks and 3 errors there is no verdict to show, and the error badge has to speak for
    // the album.
    if (a.track_count == 0 || a.error_count >= a.track_count) return std::nullopt;  // nothing measured
    Badge b;
    bool partial_counts = true;
    if (a.verdict == "lossy") {
        b = {"Con pérdida", RED};
    } else if (a.verdict == "upsampled") {
        b = {"Posible upsampling", YELLOW};
    } else if (a.verdict == "padded") {
        b = {"Bits de relleno", YELLOW};
    } else if (a.verdict == "genuine") {
        b = {"Sin indicios", GREEN};
        partial_counts = false;
    } else {
        b = {"Sin veredicto", MUTED};
        partial_counts = false;
    }
    // 3 of 12 upsampled tracks give "Posible upsampling 3/12"; 12 of 12, or a count of 0, give the
    // words alone.
    if (partial_counts && a.verdict_tracks > 0 && a.verdict_tracks < a.track_count)
        b.text += " " + std::to_string(a.verdict_tracks) + "/" + std::to_string(a.track_count);
    return b;
}

}  // namespace

std::vector<Badge> album_badges(const collection::AlbumRow& a, bool folder_missing) {
    std::vector<Badge> out;
    if (folder_missing) {
        out.push_back({"Carpeta no encontrada", MUTED});
    } else {
        if (auto v = verdict_badge(a)) out.push_back(*v);
        // An unreadable folder hides the count of errors, so at most one of the two badges shows.
        if (a.folder_error)
            out.push_back({"Carpeta ilegible", RED});
        else if (a.error_count > 0)
            out.push_back({a.error_count == 1 ? std::string("1 error") : std::to_string(a.error_count) + " errores", RED});
    }
    if (a.reviewed) out.push_back({"Revisado", ACCENT});
    return out;
}

std::string album_tooltip(const collection::AlbumRow& a, bool folder_missing) {
    std::vector<std::string> lines;
    if (folder_missing)
        lines.push_back("La carpeta ya no está en " + a.folder + "; lo que sigue es de la última exploración.");
    for (const std::string& e : a.evidence) lines.push_back(e);
    // Without evidence, a general line takes its place, provided that at least one track was
    // measured.
    if (a.evidence.empty() && a.track_count > a.error_count)
        lines.push_back(a.verdict == "genuine" ? "Sin indicios de conversión en " + count_of(a.track_count, "pista", "pistas")
                                               : "Sin veredicto de procedencia");
    if (a.reviewed)
        lines.push_back(a.review_note.empty() ? std::string("Revisado") : "Revisado: " + a.review_note);
    std::string out;
    for (const std::string& line : lines) out += (out.empty() ? "" : "\n") + line;
    return out;
}

Badge track_badge(const collection::TrackRow& t) {
    if (t.error) return {"Error", RED};
    if (t.lossy) return {"Formato con pérdida", RED};
    if (!t.provenance) return {"Sin veredicto", MUTED};
    const lookup::Provenance& p = *t.provenance;
    // An unknown sample rate is passed as 0. A badge whose verdict is neither "genuine" nor
    // "lossy" is yellow.
    if (const auto badge = lookup::provenance_badge(p, t.sample_rate.value_or(0)))
        return {badge->text, p.verdict == "genuine" ? GREEN : p.verdict == "lossy" ? RED : YELLOW};
    // Reached when the lookup has no badge of its own for the verdict.
    if (p.verdict == "genuine") return {"Sin indicios", GREEN};
    return {"Sin veredicto", MUTED};
}

std::string track_tooltip(const collection::TrackRow& t) {
    if (t.error) return *t.error;
    if (t.lossy) return "Formato con pérdida (" + t.codec.value_or("?") + "): su procedencia no se analiza";
    if (!t.provenance) return "Sin análisis de procedencia";
    if (const auto badge = lookup::provenance_badge(*t.provenance, t.sample_rate.value_or(0))) return badge->explanation;
    return lookup::provenance_line(*t.provenance);
}

std::string track_title(const collection::TrackRow& t) {
    // An empty title tag counts as none: "/musica/01 Intro.flac" then gives "01 Intro.flac".
    if (t.title && !t.title->empty()) return *t.title;
    return std::filesystem::path(t.path).filename().string();
}

std::string pressing_text(const nlohmann::ordered_json& release) {
    const std::string label = member(release, "label"), catno = member(release, "catno"), year = member(release, "year");
    std::string out = label.empty() && catno.empty() ? std::string() : label_line(label, catno);
    if (!year.empty()) out += (out.empty() ? "" : kDot) + year;
    return out.empty() ? "—" : out;
}

std::string better_pressing_text(const lookup::PressingEntry& p) {
    std::string out = "DR " + p.dr.value_or("?");
    const std::string label = p.label.value_or(""), catno = p.catno.value_or("");
    if (!label.empty() || !catno.empty()) out += kDot + label_line(label, catno);
    if (p.year && !p.year->empty()) out += kDot + *p.year;
    return out;
}

std::string duration_text(double seconds) {
    // Negative, zero and NaN give 0. Rounding comes before the unit is chosen, so 59.6 gives "1
    // min" and not "60 s".
    const long long s = seconds > 0 ? std::llround(seconds) : 0;
    if (s < 60) return std::to_string(s) + " s";
    if (s < 3600) {
        const long long rest = s % 60;
        return std::to_string(s / 60) + " min" + (rest ? " " + std::to_string(rest) + " s" : std::string());
    }
    // From an hour on, seconds are dropped, not rounded: 3930 leaves 330 after the hour, and 330 /
    // 60 = 5, so the text is "1 h 5 min".
    const long long minutes = (s % 3600) / 60;
    return std::to_string(s / 3600) + " h" + (minutes ? " " + std::to_string(minutes) + " min" : std::string());
}

std::string progress_text(const collection::ScanProgress& p) {
    std::string out = thousands(p.files_done) + " de " + count_of(p.files_total, "archivo", "archivos") + kDot +
                      thousands(p.albums_done) + " de " + count_of(p.albums_total, "álbum", "álbumes");
    // The estimate is left out once the files are done, even if one is still given.
    if (p.seconds_left && p.files_done < p.files_total) out += kDot + "quedan " + duration_text(*p.seconds_left);
    return out;
}

// The count of measured files shows even at 0; the other counts are left out when they are zero.
std::string scan_summary_text(const collection::ScanSummary& s) {
    std::string out = s.stopped ? "Exploración cancelada: " : "Exploración terminada: ";
    out += count_of(s.files_measured, "archivo medido", "archivos medidos");
    if (s.files_unchanged) out += ", " + count_of(s.files_unchanged, "sin cambios", "sin cambios");
    if (s.files_moved) out += ", " + count_of(s.files_moved, "movido", "movidos");
    if (s.files_removed) out += ", " + count_of(s.files_removed, "quitado", "quitados");
    long long errors = 0;
    for (const auto& p : s.problems) errors += p.error ? 1 : 0;
    if (errors) out += ", " + count_of(errors, "error", "errores");
    if (s.stopped) out += "; lo medido se ha guardado";
    return out + ".";
}

}  // namespace pellora
