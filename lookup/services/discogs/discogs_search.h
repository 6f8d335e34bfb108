// How the Discogs refinement looks a pressing up: by catalogue number (with
// and without the label), by barcode, then by artist and album with a format
// hint and its fallbacks, each only while nothing has been found.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lookup/services/service_session.h"

namespace lookup {

struct DiscogsQuery {
    std::string catno;
    std::string barcode;
    std::string label;
    std::string artist;  // the record's artist and album (either may be empty)
    std::string album;
    std::string special_format;  // from the folder name, may be empty
    std::string extension;       // lower case, with its dot
};

struct DiscogsCandidates {
    nlohmann::json results = nlohmann::json::array();  // at most five search results
    // Found only by the last fallback (artist and album on "CD" in place of
    // the folder's special format): the release itself is not trusted.
    bool format_fallback = false;
};

// The first search that finds anything gives the candidates; the failure is
// the first one met. A reply that cannot be read ends the searches there.
ServiceResult<DiscogsCandidates> find_discogs_candidates(const DiscogsQuery& query, const ServiceSession& session = {});

// The album as searched: without a leading artist name (and the blanks and
// hyphens after it), then, when it holds ":", also the text after the first ":".
std::vector<std::string> album_variants(const std::string& artist, const std::string& album);

// The first results of the artist and album variants searched on "SACD".
ServiceResult<nlohmann::json> search_sacd_pressing(const std::string& artist, const std::string& album,
                                                   const ServiceSession& session = {});

bool is_dsd_extension(const std::string& extension);

}  // namespace lookup
