/*
 * Picks one track to stand for an album and gathers what the lookup services say about it.
 * identify_album works in two stages: the identification fills the release, then its artist and
 * album drive the DR database search. A reported failure becomes a note, and what was already
 * found is kept.
 */
#include "collection/identify/album_identify.h"

#include <exception>

#include "lookup/pipeline/lookup.h"
#include "lookup/services/dr_database/dr_database.h"

namespace collection {

std::string representative_track(const std::string& album_folder, const std::vector<std::string>& paths) {
    for (const std::string& p : paths) {
        const auto slash = p.find_last_of('/');
        // With the folder /m/A, the path /m/A/01.flac has its last slash at 4, the folder's
        // length, and matches; /m/A/CD1/01.flac has it at 8 and does not. The folder must come
        // without a trailing slash.
        if (slash != std::string::npos && p.compare(0, slash, album_folder) == 0 && slash == album_folder.size()) return p;
    }
    return paths.empty() ? std::string() : paths.front();
}

AlbumIdentity identify_album(const std::string& track_path, const std::string& album_folder) {
    AlbumIdentity out;
    lookup::LookupResult r;
    try {
        lookup::LookupOptions options;
        options.album_folder = album_folder;
        r = lookup::identify(track_path, options);
    } catch (const std::exception& e) {
        out.notes.push_back(std::string("No se pudo identificar el álbum: ") + e.what());
        return out;
    }
    out.notes = r.notes;
    // Title and artist alone do not point to one edition, so release stays null then.
    if (r.release_id || r.label || r.catno) {
        nlohmann::ordered_json j = nlohmann::ordered_json::object();
        j["release_id"] = lookup::value_or_null(r.release_id);
        j["title"] = lookup::value_or_null(r.title);
        j["artist"] = lookup::value_or_null(r.artist);
        j["album"] = lookup::value_or_null(r.album);
        j["year"] = lookup::value_or_null(r.year);
        j["label"] = lookup::value_or_null(r.label);
        j["catno"] = lookup::value_or_null(r.catno);
        j["country"] = lookup::value_or_null(r.country);
        j["media"] = lookup::value_or_null(r.media);
        j["confidence"] = r.confidence;
        out.release = std::move(j);
    }
    if (!r.artist || !r.album || r.artist->empty() || r.album->empty()) return out;
    auto found = lookup::dr_database_search(*r.artist, *r.album);
    if (found.failed()) out.notes.push_back(found.failure->note);
    // Failure and emptiness are tested apart, so pressings that arrive together with a failure are
    // still used.
    if (found.value.empty()) return out;
    auto enriched = lookup::dr_database_enrich(std::move(found.value), 10);
    if (enriched.failed()) out.notes.push_back(enriched.failure->note);
    out.other_pressings = std::move(enriched.value);
    return out;
}

}  // namespace collection
