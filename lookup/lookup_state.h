// Working data of one lookup call, handed from step to step; never returned.
#pragma once

#include <future>
#include <string>
#include <vector>

#include "lookup/fingerprint.h"
#include "lookup/lookup_result.h"
#include "lookup/tags.h"

namespace lookup {

struct LookupState {
    LookupResult record;
    TagRecord tags;
    std::string ext;     // last extension, lower case, with its dot
    std::string folder;  // last component of the parent folder
    int confidence = 0;
    bool exact_pressing = false;
    std::vector<std::string> candidates;  // release ids in order of discovery, no repeats
    std::string release_group_id;
    bool embedded_cover = false;
    // The file's fingerprint, from the decoding pass.
    std::shared_future<Fingerprint> fingerprint;

    void add_candidate(const std::string& id);
};

// True when the optional holds a non-empty text.
inline bool filled(const std::optional<std::string>& v) { return v && !v->empty(); }

// Sets `field` to `value` when the field is empty and the value is not.
inline void fill(std::optional<std::string>& field, const std::string& value) {
    if (!filled(field) && !value.empty()) field = value;
}

// Clean-up of what the tags gave: a year prefix and a trailing catalogue
// number come out of the album title, the folder name may give the catalogue
// number and a later year, and the tags found add their confidence.
// Reads the path text only (no file is opened).
void clean_up_tag_fields(LookupState& state);

// Steps 8 to 17: exact pressing, fingerprint, recording, release group,
// SACD search, release details and cover.
struct LookupOptions;
void identify_release(LookupState& state, const LookupOptions& options);

// After the identification: the Discogs refinement, its confidence points
// and the Discogs cover.
void refine_pressing(LookupState& state);

}  // namespace lookup
