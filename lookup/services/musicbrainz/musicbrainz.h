// The MusicBrainz web service (version 2, JSON replies). Every request of
// the process is spaced at least one second from the one before (see
// request_pacer.h); a 503 reply is tried once more after its Retry-After.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lookup/services/http_client.h"

namespace lookup {

// GET of MB_URL + path with the MusicBrainz headers and a 10-second limit,
// paced, with the single retry after a 503.
http::Response mb_get(const std::string& path, const http::Params& params);

// The whole object; throws ServiceError (service_failure.h) on any failure
// (transport, error status, a reply that is not a JSON object).
nlohmann::json mb_recording(const std::string& mbid);
nlohmann::json mb_release(const std::string& release_id);

// The searches below never throw. `failure`, when given and still empty,
// receives the note (Spanish) of the first request that gave no usable reply.

// The reply's "releases" (an array); empty on any failure.
nlohmann::json mb_lookup_barcode(const std::string& barcode, std::string* failure = nullptr);
nlohmann::json mb_lookup_catno(const std::string& catno, const std::string& label, std::string* failure = nullptr);
nlohmann::json mb_release_group_releases(const std::string& release_group_id, std::string* failure = nullptr);

// A release-group id whose title matches the album, tried with a fielded
// query and then free text; empty when neither finds one.
std::string mb_search_release_group(const std::string& artist, const std::string& album,
                                   std::string* failure = nullptr);

// Releases of the artist and album on SACD (at most five); the reply's
// status is not looked at, only its "releases". Empty on any failure.
nlohmann::json mb_search_sacd_releases(const std::string& artist, const std::string& album,
                                       std::string* failure = nullptr);

}  // namespace lookup
