// Identification of the pressing: MusicBrainz searches by barcode and
// catalogue number, the AcoustID fingerprint, the recording's releases, the
// release group, the SACD search for DSD files, the chosen release's details
// and the cover. Each step that fails leaves the fields it would fill and
// says why in the record's notes.
#include <algorithm>
#include <stdexcept>
#include <utility>

#include "lookup/services/musicbrainz/acoustid.h"
#include "lookup/services/musicbrainz/cover_art.h"
#include "lookup/services/json_read.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/pipeline/lookup_state.h"
#include "lookup/services/musicbrainz/musicbrainz.h"
#include "common/pattern.h"
#include "lookup/pipeline/release_scoring.h"
#include "lookup/services/settings.h"
#include "common/text.h"

namespace lookup {

using nlohmann::json;

namespace {

std::string id_of(const json& obj) { return jsonread::text(obj, "id"); }

// First four characters of a release's "date" text.
std::string date_year(const json& rel) { return common::text::first_chars(jsonread::text(rel, "date"), 4); }

// Year of an AcoustID release: its date object's "year", or the first four
// characters of a date given as text.
std::string acoustid_year(const json& rel) {
    const auto& date = jsonread::member(rel, "date");
    if (date.is_object()) return jsonread::as_text(jsonread::member(date, "year"));
    return date_year(rel);
}

int score(const LookupState& s, const json& rel) { return _score_release(rel, s.ext, s.tags); }
json best(const LookupState& s, const json& list) { return _best_release(list, s.ext, s.tags); }

void add_all_candidates(LookupState& s, const json& releases) {
    for (const auto& rel : releases) s.add_candidate(id_of(rel));
}

// A barcode or catalogue-number search that names the pressing exactly.
void take_exact(LookupState& s, const json& releases) {
    if (releases.empty()) return;
    const json chosen = best(s, releases);
    const std::string id = id_of(chosen);
    if (id.empty()) return;
    auto& r = s.record;
    r.release_id = id;
    s.exact_pressing = true;
    s.confidence += 15;
    fill(r.album, jsonread::text(chosen, "title"));
    fill(r.year, date_year(chosen));
}

void exact_pressing(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.release_id) && filled(s.tags.barcode)) {
        const auto found = mb_lookup_barcode(*s.tags.barcode, s.services);
        add_note(r, found.note());
        take_exact(s, found.value);
    }
    if (!s.exact_pressing && !filled(r.release_id) && filled(s.tags.catalog)) {
        const auto found = mb_lookup_catno(*s.tags.catalog, s.tags.label.value_or(""), s.services);
        add_note(r, found.note());
        take_exact(s, found.value);
    }
}

// The AcoustID lookup of the file's fingerprint, when one of the five
// identity fields is still empty: the first recording fills what is empty.
void fingerprint_step(LookupState& s, const LookupOptions& options) {
    auto& r = s.record;
    if (filled(r.title) && filled(r.artist) && filled(r.album) && filled(r.release_id) && filled(r.mbid)) return;
    // Without a key nothing would be asked: the fingerprint is not waited for.
    if (acoustid_key().empty()) {
        add_note(r, current_settings()->acoustid_key_refused
                        ? "La clave de AcoustID de config.json no es válida: identificación por huella omitida"
                        : "Sin clave de AcoustID: identificación por huella omitida");
        return;
    }
    json recordings = json::array();
    Fingerprint fp;
    try {
        if (options.fingerprint)
            fp = options.fingerprint(r.path);
        else if (s.fingerprint.valid())
            fp = s.fingerprint.get();
        else
            throw std::runtime_error("the file was not decoded");
    } catch (const std::exception& e) {
        add_note(r, std::string("No se pudo calcular la huella acústica: ") + e.what());
        return;  // no recordings, no points
    }
    auto found = acoustid_lookup(fp.fingerprint, fp.duration, s.services);
    if (found.failed()) {
        add_note(r, found.note());
        return;  // no recordings, no points
    }
    recordings = std::move(found.value);
    if (!recordings.is_array() || recordings.empty()) return;
    s.confidence += 15;
    const json& first = recordings[0];
    fill(r.mbid, id_of(first));
    fill(r.title, jsonread::text(first, "title"));
    const auto& artists = jsonread::list(first, "artists");
    if (!artists.empty()) {
        std::string names;
        for (const auto& a : artists) {
            const std::string name = jsonread::text(a, "name");
            if (name.empty()) continue;
            if (!names.empty()) names += ", ";
            names += name;
        }
        fill(r.artist, names);
    }
    const json releases = recording_releases(first);
    if (!filled(r.release_id) && !releases.empty()) {
        const json rel = best(s, releases);
        const std::string id = id_of(rel);
        if (!id.empty()) r.release_id = id;
        fill(r.album, jsonread::text(rel, "title"));
        fill(r.year, acoustid_year(rel));
    }
}

// The credited names of a recording, each followed by its join phrase
// ("A feat. B"); names without one are separated by ", ".
std::string credited_artist(const json& credits) {
    std::string out;
    for (size_t i = 0; i < credits.size(); ++i) {
        const json& c = credits[i];
        if (!c.is_object()) continue;
        std::string name = jsonread::text(c, "name");
        if (name.empty()) name = jsonread::text(jsonread::member(c, "artist"), "name");
        if (name.empty()) continue;
        out += name;
        const auto& join = jsonread::member(c, "joinphrase");
        if (join.is_string()) {
            out += join.get<std::string>();
        } else if (i + 1 < credits.size()) {
            out += ", ";
        }
    }
    return common::text::trim(out);
}

// The recording's details: title, artist credit, and its releases, which
// may choose the release and become the candidate list.
void recording_step(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.mbid)) return;
    const auto found = mb_recording(*r.mbid, s.services);
    if (found.failed()) {
        add_note(r, found.note());
        return;
    }
    const json& rec = found.value;
    fill(r.title, jsonread::text(rec, "title"));
    fill(r.artist, credited_artist(jsonread::list(rec, "artist-credit")));
    const auto& releases = jsonread::list(rec, "releases");
    if (releases.empty()) return;
    if (!filled(r.release_id)) {
        const json chosen = best(s, releases);
        if (const auto id = id_of(chosen); !id.empty()) r.release_id = id;
        fill(r.album, jsonread::text(chosen, "title"));
        fill(r.year, date_year(chosen));
    } else if (filled(r.album)) {
        json same = json::array();
        for (const auto& rel : releases)
            if (common::same_ignoring_case(jsonread::text(rel, "title"), *r.album)) same.push_back(rel);
        if (!same.empty()) {
            const json chosen = best(s, same);
            if (score(s, chosen) > 0 && !id_of(chosen).empty()) r.release_id = id_of(chosen);
        }
    }
    s.candidates.clear();
    s.add_candidate(r.release_id.value_or(""));
    add_all_candidates(s, releases);
}

// The release group of artist and album: its best-scoring release replaces
// the chosen one when it scores higher; all its releases become candidates.
void release_group_step(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.artist) || !filled(r.album)) return;
    const auto group = mb_search_release_group(*r.artist, *r.album, s.services);
    add_note(r, group.note());
    if (group.value.empty()) return;
    const auto found = mb_release_group_releases(group.value, s.services);
    add_note(r, found.note());
    const json& releases = found.value;
    if (releases.empty()) return;
    const json chosen = best(s, releases);
    int current = 0;
    for (const auto& rel : releases) {
        if (filled(r.release_id) && id_of(rel) == *r.release_id) {
            current = score(s, rel);
            break;
        }
    }
    if (score(s, chosen) > current && !id_of(chosen).empty()) r.release_id = id_of(chosen);
    add_all_candidates(s, releases);
}

// A DSD file's SACD releases of artist and album: a scoring one is chosen.
void sacd_step(LookupState& s) {
    auto& r = s.record;
    if ((s.ext != ".dsf" && s.ext != ".dff") || !filled(r.artist) || !filled(r.album)) return;
    const auto found = mb_search_sacd_releases(*r.artist, *r.album, s.services);
    add_note(r, found.note());
    const json& releases = found.value;
    if (releases.empty()) return;
    const json chosen = best(s, releases);
    if (score(s, chosen) > 0 && !id_of(chosen).empty()) r.release_id = id_of(chosen);
    add_all_candidates(s, releases);
}

// The chosen release's details: label, country, year, media and its group.
void release_details(LookupState& s) {
    auto& r = s.record;
    if (!filled(r.release_id)) return;
    const auto found = mb_release(*r.release_id, s.services);
    if (found.failed()) {
        add_note(r, found.note());
        return;
    }
    const json& rel = found.value;
    const auto& labels = jsonread::list(rel, "label-info");
    if (!filled(r.label) && !labels.empty())
        fill(r.label, jsonread::text(jsonread::member(labels[0], "label"), "name"));
    std::string country = jsonread::text(rel, "country");
    if (country.empty()) {
        const auto& events = jsonread::list(rel, "release-events");
        if (!events.empty()) country = jsonread::text(jsonread::member(events[0], "area"), "name");
    }
    r.country = text_or_empty(country);
    fill(r.year, date_year(rel));
    if (!jsonread::list(rel, "media").empty()) r.media = text_or_empty(release_media(rel));
    s.release_group_id = jsonread::text(jsonread::member(rel, "release-group"), "id");
}

// The cover when the file has none embedded (read with the tags): the
// Cover Art Archive's for the release group, for any candidate, then for a
// release group found by artist and album without bracketed parts.
void cover_step(LookupState& s) {
    auto& r = s.record;
    if (r.cover && !r.cover->empty()) return;
    // The first failure of the sub-steps becomes the note.
    std::string failure;
    auto take = [&](auto result) {
        if (failure.empty()) failure = result.note();
        return std::move(result.value);
    };
    Bytes cover;
    if (!s.release_group_id.empty()) cover = take(cover_bytes_group(s.release_group_id, s.services));
    if (cover.empty() && !s.candidates.empty()) cover = take(cover_bytes_any(s.candidates, s.services));
    if (cover.empty() && filled(r.artist) && filled(r.album)) {
        static const common::Pattern bracketed(R"(\s*[\(\[].*?[\)\]])");
        const std::string album = common::text::trim(common::replace_all(bracketed, *r.album, ""));
        std::string artist = *r.artist;
        std::replace(artist.begin(), artist.end(), '-', '/');
        const std::string group = take(mb_search_release_group(artist, album, s.services));
        if (!group.empty() && group != s.release_group_id) cover = take(cover_bytes_group(group, s.services));
    }
    add_note(r, failure);
    if (!cover.empty()) r.cover = std::move(cover);
}

}  // namespace

void identify_release(LookupState& s, const LookupOptions& options) {
    // Each step goes on from what the others left, even after a fault.
    auto step = [&](const char* what, auto run) {
        if (s.stop.stop_requested()) return;
        guarded(s, what, run);
        s.report.tick();
    };
    step("la búsqueda del prensaje exacto", [&] { exact_pressing(s); });
    s.add_candidate(s.record.release_id.value_or(""));
    if (!s.exact_pressing) {
        step("la identificación por huella", [&] { fingerprint_step(s, options); });
        s.add_candidate(s.record.release_id.value_or(""));
        step("la consulta de la grabación", [&] { recording_step(s); });
        step("la búsqueda del grupo de ediciones", [&] { release_group_step(s); });
        step("la búsqueda de ediciones SACD", [&] { sacd_step(s); });
    }
    step("la consulta de la edición", [&] { release_details(s); });
    step("la búsqueda de la carátula", [&] { cover_step(s); });
}

}  // namespace lookup
