// Working data of one lookup call, handed from one stage to the next;
// never returned.
#pragma once

#include <algorithm>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include "lookup/measuring/fingerprint.h"
#include "lookup/pipeline/lookup_report.h"
#include "lookup/record/lookup_result.h"
#include "lookup/file/tags.h"
#include "lookup/services/service_session.h"

namespace lookup {

struct LookupState {
    LookupResult record;
    TagRecord tags;
    std::string ext;     // last extension, lower case, with its dot
    std::string folder;  // last component of the folder that names the album
    // The file's name inside the album's folder, when the caller knows that
    // folder (LookupOptions::album_folder); empty: the file's own path.
    std::string album_path;
    int confidence = 0;
    bool exact_pressing = false;
    std::vector<std::string> candidates;  // release ids in order of discovery, no repeats
    std::string release_group_id;
    bool embedded_cover = false;
    // The file's fingerprint, from the decoding pass.
    std::shared_future<Fingerprint> fingerprint;
    // The observer of this lookup, if any.
    LookupReport report;
    // Set when the caller wants the lookup to end early.
    std::stop_token stop;
    // What every request of this lookup shares: the stop token, and the
    // services that timed out (not asked again).
    ServiceSession services;

    // The path whose folders name the album: what the folder name, its
    // catalogue number, year and country are read from.
    const std::string& naming_path() const { return album_path.empty() ? record.path : album_path; }

    // Adds a release id once, in order of discovery; empty ids are ignored.
    void add_candidate(const std::string& id) {
        if (id.empty()) return;
        if (std::find(candidates.begin(), candidates.end(), id) == candidates.end()) candidates.push_back(id);
    }
};

// Sets `field` to `value` when the field is empty and the value is not.
inline void fill(std::optional<std::string>& field, const std::string& value) {
    if (!filled(field) && !value.empty()) field = value;
}

// Adds a line to the record's notes, unless it is empty or already there
// (a service that is down fails every request the same way).
inline void add_note(LookupResult& record, const std::string& line) {
    if (line.empty() || std::find(record.notes.begin(), record.notes.end(), line) != record.notes.end()) return;
    record.notes.push_back(line);
}

// Runs one stage of the lookup. The stages catch the failures they expect
// and note them; anything else that escapes one is noted with its message
// under `what` (Spanish: "la identificación"), and the lookup goes on.
template <typename Stage>
void guarded(LookupState& s, const char* what, Stage stage) {
    try {
        stage();
    } catch (const std::exception& e) {
        add_note(s.record, std::string("Error inesperado en ") + what + ": " + e.what());
    }
}

// Clean-up of what the tags gave: a year prefix and a trailing catalogue
// number come out of the album title, the folder name may give the catalogue
// number and a later year, and the tags found add their confidence.
// Reads the path text only (no file is opened).
void clean_up_tag_fields(LookupState& state);

// The identification against MusicBrainz and AcoustID: exact pressing by
// barcode or catalogue number, else the fingerprint, the recording, the
// release group and (DSD files) the SACD search; then the chosen release's
// details and the cover.
struct LookupOptions;
void identify_release(LookupState& state, const LookupOptions& options);

// After the identification: the Discogs refinement, its confidence points
// and the Discogs cover.
void refine_pressing(LookupState& state);

// The whole-file measurements and the DR database comparisons, taken into
// the record one by one as each ends, each told to the observer.
struct FilePass;
void take_measurements(LookupState& state, const FilePass& pass, const LookupOptions& options);

}  // namespace lookup
