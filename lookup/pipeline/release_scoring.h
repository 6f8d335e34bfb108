// How well one MusicBrainz (or AcoustID) release fits the file in hand: its
// medium against the file's extension, its label, catalogue number, year and
// country against the file's tags.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lookup/file/tags.h"

namespace lookup {

// Whole-number score from -10 to 36. `ext` is the lower-case extension with
// its dot (".flac", ".dsf", ".dff"). Missing or mistyped members count as empty.
int _score_release(const nlohmann::json& rel, const std::string& ext, const TagRecord& tags);

// The highest-scoring release of the list (the earliest among equals); a
// list of one is returned unscored; an empty list (or a non-list) gives an
// empty object.
nlohmann::json _best_release(const nlohmann::json& releases, const std::string& ext,
                             const TagRecord& tags);

}  // namespace lookup
