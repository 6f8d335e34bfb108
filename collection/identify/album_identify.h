// One album identified once, from one representative track plus its folder
// and tags (the pipeline's identification and Discogs refinement), then the
// other pressings of the album on the DR database.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lookup/record/lookup_result.h"

namespace collection {

struct AlbumIdentity {
    // "release_id", "title", "artist", "album", "year", "label", "catno",
    // "country", "media", "confidence"; null when nothing was identified.
    nlohmann::ordered_json release;
    std::vector<lookup::PressingEntry> other_pressings;
    std::vector<std::string> notes;  // what failed (Spanish)
};

// The track to identify an album by: its first track in the album's own
// folder (not a disc subfolder) when there is one, else its first track.
std::string representative_track(const std::string& album_folder, const std::vector<std::string>& paths);

// Asks the services (seconds; paced as they require), with the album's
// folder as the folder name seen (not a disc subfolder's). Never throws.
AlbumIdentity identify_album(const std::string& track_path, const std::string& album_folder);

}  // namespace collection
