// The orchestrator: stream facts and tags, album and year clean-up, the
// identification, the Discogs refinement, the folder's country, the alternatives, the measurements,
// the confidence and the interpretation, in that order.
#include "lookup/lookup.h"

#include <array>
#include <filesystem>
#include <string_view>

#include "lookup/folder_catalog.h"
#include "lookup/interpretation.h"
#include "lookup/lookup_state.h"
#include "lookup/pattern.h"
#include "lookup/stream_info.h"
#include "lookup/tags.h"
#include "lookup/text_util.h"

namespace lookup {

namespace {

constexpr std::array<std::string_view, 16> kSpecialFormats{
    "SHM-SACD", "SHM-CD", "PLATINUM SHM-CD", "PT-SHM", "XRCD24", "XRCD2", "XRCD", "HDCD",
    "HQCD", "BLU-SPEC CD2", "BLU-SPEC CD", "K2HD", "GOLD CD", "24KARAT", "MQA", "UHQCD"};

std::optional<std::string> non_empty(const std::optional<std::string>& v) {
    return filled(v) ? v : std::nullopt;
}

// Why `path` cannot be an audio file although it exists: a folder, a FIFO
// or a device (links followed). Opening a FIFO would block every step that
// reads the file, so such a path is refused before any of them.
std::optional<std::string> not_a_file(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (ec || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status)) return std::nullopt;
    return std::filesystem::is_directory(status) ? "es una carpeta" : "no es un archivo normal";
}

// The file itself: stream facts from the opened file, then the tags.
void read_file_facts(LookupState& s, const std::string& path, const StreamInfo& info) {
    auto& r = s.record;
    r.path = path;
    s.ext = text::lower_ascii(std::filesystem::path(path).extension().string());
    s.folder = folder_name(path);

    r.sample_rate = info.sample_rate;
    r.bit_depth = info.bit_depth;
    r.channels = info.channels;
    r.codec = info.codec;

    s.tags = read_tags(path);
    r.title = non_empty(s.tags.title);
    r.artist = non_empty(s.tags.artist);
    r.album = non_empty(s.tags.album);
    r.year = non_empty(s.tags.year);
    r.label = non_empty(s.tags.label);
    r.release_id = non_empty(s.tags.release_id);
    r.mbid = non_empty(s.tags.mbid);
}

// Step 3: "1999 Blue Hours" becomes album "Blue Hours" of 1999.
void year_prefix(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.album)) return;
    static const Pattern prefix(R"(^((?:19|20)\d{2})\s+(.+)$)");
    const auto m = prefix.search(*r.album);
    if (!m) return;
    const std::string year = m->group(1);
    if (filled(r.year) && text::first_chars(*r.year, 4) != year) return;
    r.album = m->group(2);
    if (!filled(r.year)) r.year = year;
}

// Steps 4 and 5: a catalogue number at the album's end, else in the folder.
void catalogue_number(LookupState& s) {
    auto& r = s.record;
    if (!filled(s.tags.catalog) && filled(r.album)) {
        static const Pattern at_end(R"([\(\[]([A-Z]{2,6}[\s\-]\d{2,6}(?:[\-/~]\d+)*)[\)\]]$)");
        if (const auto m = at_end.search(*r.album)) {
            s.tags.catalog = m->group(1);
            const std::string rest = text::trim(r.album->substr(0, m->begin));
            r.album = rest.empty() ? std::nullopt : std::optional<std::string>(rest);
        }
    }
    if (!filled(s.tags.catalog)) {
        const auto folder = parse_catalog_from_path(r.path);
        if (filled(folder.catno)) s.tags.catalog = folder.catno;
    }
}

// Step 6: a later year in the folder name (a remaster) wins.
void folder_year(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.year)) return;
    static const Pattern year(R"(\b((?:19|20)\d{2})\b)");
    std::string latest;
    for (const auto& m : year.find_all(s.folder)) latest = std::max(latest, m.group(1));
    if (!latest.empty() && latest > text::first_chars(*r.year, 4)) r.year = latest;
}

// Step 7.
void file_confidence(LookupState& s) {
    const auto& t = s.tags;
    const int known = filled(t.title) + filled(t.artist) + filled(t.album);
    s.confidence += known == 3 ? 30 : known > 0 ? 15 : 0;
    if (filled(t.release_id)) s.confidence += 25;
    if (filled(t.mbid)) s.confidence += 10;
    if (filled(t.catalog)) s.confidence += 10;
    if (filled(t.barcode)) s.confidence += 5;
    const std::string upper = text::upper_ascii(s.folder);
    for (auto word : kSpecialFormats) {
        if (text::contains(upper, word)) {
            s.confidence += 10;
            break;
        }
    }
}

// Step 21.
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

// Joins the file's decoding pass and the DR database search.
void measurements(LookupState& s, const FilePass& pass, const LookupOptions& options) {
    auto& r = s.record;
    Measurements m = measure(pass, r.artist.value_or(""), r.album.value_or(""), options.measurements);
    r.dr = m.dr;
    r.peak_dbfs = m.loudness.peak_dbfs;
    r.rms_db = m.loudness.rms_db;
    r.lufs = m.loudness.lufs;
    r.true_peak = m.loudness.true_peak;
    if (!m.waveform.empty()) r.waveform = std::move(m.waveform);
    if (!m.spectrogram.empty()) r.spectrogram = std::move(m.spectrogram);
    r.dr_comparisons = std::move(m.dr_comparisons);
    r.provenance = m.provenance;
    r.notes.insert(r.notes.end(), m.notes.begin(), m.notes.end());
}

}  // namespace

void clean_up_tag_fields(LookupState& s) {
    year_prefix(s);
    catalogue_number(s);
    folder_year(s);
    file_confidence(s);
}

LookupResult lookup(const std::string& path) { return lookup(path, LookupOptions{}); }

LookupResult lookup(const std::string& path, const LookupOptions& options) {
    LookupState s;
    if (const auto why = not_a_file(path)) {
        s.record.path = path;
        s.record.notes.push_back("No es un archivo de audio (" + *why + ")");
        s.record.interpretation = technical_interpretation(s.record);
        return std::move(s.record);
    }
    // The decoding pass runs beside the identification from here on.
    const FilePass pass = options.measurements.file_pass ? options.measurements.file_pass(path) : start_file_pass(path);
    s.fingerprint = pass.fingerprint;
    read_file_facts(s, path, pass.info);
    clean_up_tag_fields(s);
    identify_release(s, options);
    refine_pressing(s);
    if (const auto folder = parse_catalog_from_path(path); filled(folder.country)) s.record.country = folder.country;
    s.record.alt_release_ids = alternatives(s);
    measurements(s, pass, options);
    s.record.confidence = std::min(s.confidence, 99);
    s.record.interpretation = technical_interpretation(s.record);
    return std::move(s.record);
}

}  // namespace lookup
