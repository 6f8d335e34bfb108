// The display data of one alternative release, built on demand when the
// user steps through the alternatives in the window.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include <nlohmann/json.hpp>

#include "lookup/record/lookup_result.h"
#include "lookup/file/tags.h"

namespace lookup {

// One alternative MusicBrainz release; every text member is empty (absent)
// when not known.
struct AlternativeRelease {
    std::string release_id;  // the identifier asked for
    std::optional<std::string> album;
    std::optional<std::string> year;
    std::optional<std::string> label;
    std::optional<std::string> country;
    std::optional<std::string> media;
    std::optional<std::string> catno;
    std::optional<Bytes> cover;
    int confidence = 25;  // 25 to 90
};

// Blocking (network). Never throws: a failing service leaves its fields
// empty. `tags` absent: read from the file. `fallback_cover`: the cover shown
// for the main result (may be empty). A stop request on `stop` ends it at
// once, with what it has.
AlternativeRelease resolve_release(const std::string& release_id, const std::string& path,
                                   const std::optional<TagRecord>& tags, const Bytes& fallback_cover,
                                   std::stop_token stop = {});

// JSON object with the record's keys; absent values are null, the cover base64.
nlohmann::ordered_json to_json(const AlternativeRelease& release);

}  // namespace lookup
