// The MusicBrainz web service (version 2, JSON replies). Every request of
// the process is spaced at least one second from the one before (see
// request_pacer.h); a 503 reply is tried once more after its Retry-After.
// Each call gives its value and, when MusicBrainz gave no usable answer,
// the failure (service_result.h); none throws.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lookup/services/service_session.h"

namespace lookup {

// GET of MB_URL + path with the MusicBrainz headers and a 10-second limit,
// paced, with the single retry after a 503. Fails only when no reply came.
ServiceResult<http::Response> mb_get(const std::string& path, const http::Params& params,
                                     const ServiceSession& session = {});

// The whole object; null with a failure on a transport failure, an error
// status or a reply that is not a JSON object.
ServiceResult<nlohmann::json> mb_recording(const std::string& mbid, const ServiceSession& session = {});
ServiceResult<nlohmann::json> mb_release(const std::string& release_id, const ServiceSession& session = {});

// The reply's "releases" (an array); empty on any failure.
ServiceResult<nlohmann::json> mb_lookup_barcode(const std::string& barcode, const ServiceSession& session = {});
ServiceResult<nlohmann::json> mb_lookup_catno(const std::string& catno, const std::string& label,
                                              const ServiceSession& session = {});
ServiceResult<nlohmann::json> mb_release_group_releases(const std::string& release_group_id,
                                                        const ServiceSession& session = {});

// A release-group id whose title matches the album, tried with a fielded
// query and then free text; empty when neither finds one. It fails only
// when neither form got a readable reply.
ServiceResult<std::string> mb_search_release_group(const std::string& artist, const std::string& album,
                                                   const ServiceSession& session = {});

// The distinct non-empty "format" values of a release's "media", in order
// of first appearance, joined by " + " ("CD + DVD"); empty when none.
std::string release_media(const nlohmann::json& release);

// Releases of the artist and album on SACD (at most five); the reply's
// status is not looked at, only its "releases". Empty on any failure.
ServiceResult<nlohmann::json> mb_search_sacd_releases(const std::string& artist, const std::string& album,
                                                      const ServiceSession& session = {});

}  // namespace lookup
