// The orchestrator: stream facts, tags and embedded cover, album and year
// clean-up, the identification, the Discogs refinement, the folder's
// country, the alternatives, the measurements (as they end), the confidence
// and the interpretation, in that order, each told to the observer.
#include "lookup/pipeline/lookup.h"

#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <string_view>

#include "lookup/file/folder_catalog.h"
#include "lookup/pipeline/interpretation.h"
#include "lookup/pipeline/lookup_state.h"
#include "lookup/pipeline/measurements.h"
#include "common/paths.h"
#include "common/pattern.h"
#include "lookup/file/stream_info.h"
#include "lookup/file/tags.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr std::array<std::string_view, 16> kSpecialFormats{
    "SHM-SACD", "SHM-CD", "PLATINUM SHM-CD", "PT-SHM", "XRCD24", "XRCD2", "XRCD", "HDCD",
    "HQCD", "BLU-SPEC CD2", "BLU-SPEC CD", "K2HD", "GOLD CD", "24KARAT", "MQA", "UHQCD"};

std::optional<std::string> non_empty(const std::optional<std::string>& v) {
    return filled(v) ? v : std::nullopt;
}

}  // namespace

// Links are followed. Opening a FIFO would block every step that reads the
// file, so such a path is refused before any of them.
std::optional<std::string> unreadable_reason(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return "El archivo no existe";
    if (std::filesystem::is_directory(status)) return "No es un archivo de audio (es una carpeta)";
    if (!std::filesystem::is_regular_file(status)) return "No es un archivo de audio (no es un archivo normal)";
    if (::access(path.c_str(), R_OK) != 0) {
        const int error = errno;
        return "El archivo no se puede leer (" + std::string(error == EACCES ? "permiso denegado" : std::strerror(error)) +
               ")";
    }
    return std::nullopt;
}

namespace {

// The file cannot be read as audio: why, as the file error and a note.
void refuse(LookupState& s, const std::string& why) {
    s.record.file_error = why;
    add_note(s.record, why);
}

// The file itself: stream facts from the opened file, the tags and the
// embedded cover.
void read_file_facts(LookupState& s, const std::string& path, const StreamInfo& info) {
    auto& r = s.record;
    r.path = path;
    s.ext = common::extension_lower(path);
    s.folder = folder_name(s.naming_path());

    r.sample_rate = info.sample_rate;
    r.bit_depth = info.bit_depth;
    r.channels = info.channels;
    r.codec = info.codec;
    r.duration = info.duration;

    std::string tag_problem;
    s.tags = read_tags(path, &tag_problem);
    add_note(r, tag_problem);
    r.title = non_empty(s.tags.title);
    r.artist = non_empty(s.tags.artist);
    r.album = non_empty(s.tags.album);
    r.year = non_empty(s.tags.year);
    r.label = non_empty(s.tags.label);
    r.release_id = non_empty(s.tags.release_id);
    r.mbid = non_empty(s.tags.mbid);

    std::string cover_problem;
    Bytes cover = read_embedded_cover(path, &cover_problem);
    add_note(r, cover_problem);
    s.embedded_cover = !cover.empty();
    if (s.embedded_cover) r.cover = std::move(cover);
}

// A year before the album title: "1999 Blue Hours" becomes album "Blue Hours" of 1999.
void year_prefix(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.album)) return;
    static const common::Pattern prefix(R"(^((?:19|20)\d{2})\s+(.+)$)");
    const auto m = prefix.search(*r.album);
    if (!m) return;
    const std::string year = m->group(1);
    if (filled(r.year) && common::text::first_chars(*r.year, 4) != year) return;
    r.album = m->group(2);
    if (!filled(r.year)) r.year = year;
}

// A catalogue number at the album's end, else in the folder name.
void catalogue_number(LookupState& s) {
    auto& r = s.record;
    if (!filled(s.tags.catalog) && filled(r.album)) {
        static const common::Pattern at_end(R"([\(\[]([A-Z]{2,6}[\s\-]\d{2,6}(?:[\-/~]\d+)*)[\)\]]$)");
        if (const auto m = at_end.search(*r.album)) {
            s.tags.catalog = m->group(1);
            const std::string rest = common::text::trim(r.album->substr(0, m->begin));
            r.album = text_or_empty(rest);
        }
    }
    if (!filled(s.tags.catalog)) {
        const auto folder = parse_catalog_from_path(s.naming_path());
        if (filled(folder.catno)) s.tags.catalog = folder.catno;
    }
}

// A later year in the folder name (a remaster) wins.
void folder_year(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.year)) return;
    static const common::Pattern year(R"(\b((?:19|20)\d{2})\b)");
    std::string latest;
    for (const auto& m : year.find_all(s.folder)) latest = std::max(latest, m.group(1));
    if (!latest.empty() && latest > common::text::first_chars(*r.year, 4)) r.year = latest;
}

// Confidence points for what the tags and the folder name tell.
void file_confidence(LookupState& s) {
    const auto& t = s.tags;
    const int known = filled(t.title) + filled(t.artist) + filled(t.album);
    s.confidence += known == 3 ? 30 : known > 0 ? 15 : 0;
    if (filled(t.release_id)) s.confidence += 25;
    if (filled(t.mbid)) s.confidence += 10;
    if (filled(t.catalog)) s.confidence += 10;
    if (filled(t.barcode)) s.confidence += 5;
    const std::string upper = common::text::upper_ascii(s.folder);
    for (auto word : kSpecialFormats) {
        if (common::text::contains(upper, word)) {
            s.confidence += 10;
            break;
        }
    }
}

// Up to ten other candidate releases, in order of discovery, without the chosen one.
std::vector<std::string> alternatives(const LookupState& s) {
    std::vector<std::string> ids;
    const std::string current = s.record.release_id.value_or("");
    for (const auto& id : s.candidates) {
        if (ids.size() == 10) break;
        if (id == current || std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
        ids.push_back(id);
    }
    return ids;
}

// A file without stream facts holds no audio the decoder knows: its pass
// ends at once, and says whether a single sample could be decoded. Waiting
// for that lets the file block already carry the file error.
void undecodable_at_once(LookupState& s, const FilePass& pass) {
    if (!pass.finished) return;
    if (!pass.info.sample_rate && !pass.info.channels) pass.finished->wait_closed(std::chrono::seconds(2));
    if (const auto why = pass.finished->undecodable()) refuse(s, *why);
}

// What is known once the identification is over: the folder's country,
// the alternatives.
void after_identification(LookupState& s) {
    if (const auto folder = parse_catalog_from_path(s.naming_path()); filled(folder.country))
        s.record.country = folder.country;
    s.record.alt_release_ids = alternatives(s);
}

// The last figures: the confidence, the interpretation. Every section not
// told yet (a lookup that ended early) is told now, `finished` last.
LookupResult finish(LookupState& s) {
    auto& r = s.record;
    if (s.stop.stop_requested()) add_note(r, "Consulta detenida");
    r.confidence = std::min(s.confidence, 99);
    guarded(s, "la interpretación", [&] { r.interpretation = technical_interpretation(r); });
    if (!r.dr) r.dr = "NA";
    for (Section section : {Section::file, Section::identification, Section::dr, Section::loudness, Section::waveform,
                            Section::spectrogram, Section::provenance, Section::comparisons})
        s.report.section(r, section);
    s.report.section(r, Section::finished);
    return std::move(r);
}

}  // namespace

void clean_up_tag_fields(LookupState& s) {
    year_prefix(s);
    catalogue_number(s);
    folder_year(s);
    file_confidence(s);
}

LookupResult lookup(const std::string& path) { return lookup(path, LookupOptions{}); }

LookupResult identify(const std::string& path, const LookupOptions& options) {
    LookupState s;
    s.stop = options.stop;
    s.services = ServiceSession(options.stop);
    s.report = LookupReport(&options.observer);
    s.record.path = path;
    if (!options.album_folder.empty())
        s.album_path = (std::filesystem::path(options.album_folder) / std::filesystem::path(path).filename()).string();
    if (const auto why = unreadable_reason(path)) {
        refuse(s, *why);
        return std::move(s.record);
    }
    // Nothing is decoded unless the identification asks for the fingerprint.
    s.fingerprint = std::async(std::launch::deferred, [path] { return fingerprint(path); }).share();
    guarded(s, "la lectura del archivo", [&] { read_file_facts(s, path, audio_info(path)); });
    clean_up_tag_fields(s);
    s.report.stage("Identificando");
    guarded(s, "la identificación", [&] { identify_release(s, options); });
    if (!s.stop.stop_requested()) {
        s.report.stage("Consultando Discogs");
        guarded(s, "el refinamiento con Discogs", [&] { refine_pressing(s); });
        after_identification(s);
    }
    if (s.stop.stop_requested()) add_note(s.record, "Consulta detenida");
    s.record.confidence = std::min(s.confidence, 99);
    return std::move(s.record);
}

LookupResult lookup(const std::string& path, const LookupOptions& options) {
    LookupState s;
    s.stop = options.stop;
    s.services = ServiceSession(options.stop);
    s.report = LookupReport(&options.observer);
    s.record.path = path;
    s.report.stage("Leyendo el archivo");
    if (const auto why = unreadable_reason(path)) {
        refuse(s, *why);
        return finish(s);
    }
    // The decoding pass runs beside the identification from here on.
    const FilePass pass = options.measurements.file_pass ? options.measurements.file_pass(path, options.stop)
                                                         : default_measurement_jobs().file_pass(path, options.stop);
    s.report.follow(pass.finished);
    s.fingerprint = pass.fingerprint;
    undecodable_at_once(s, pass);
    guarded(s, "la lectura del archivo", [&] { read_file_facts(s, path, pass.info); });
    clean_up_tag_fields(s);
    s.report.section(s.record, Section::file);

    if (s.stop.stop_requested()) return finish(s);
    s.report.stage("Identificando");
    guarded(s, "la identificación", [&] { identify_release(s, options); });
    if (s.stop.stop_requested()) return finish(s);
    s.report.stage("Consultando Discogs");
    guarded(s, "el refinamiento con Discogs", [&] { refine_pressing(s); });
    after_identification(s);
    s.report.section(s.record, Section::identification);

    if (s.stop.stop_requested()) return finish(s);
    guarded(s, "las mediciones", [&] { take_measurements(s, pass, options); });
    return finish(s);
}

}  // namespace lookup
