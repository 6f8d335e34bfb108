// The AcoustID lookup of recordings by fingerprint (fingerprint.h makes it).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lookup/measuring/fingerprint.h"
#include "lookup/services/service_session.h"

namespace lookup {

// Recordings of the best-scoring result (an array, possibly empty). With no
// AcoustID key it gives an empty array without a request. Fails (with an
// empty array) on a transport failure, an error status, a reply that is not
// JSON or whose "status" is not "ok".
ServiceResult<nlohmann::json> acoustid_lookup(const std::string& fingerprint, long long duration,
                                              const ServiceSession& session = {});

// The pure part: recordings of the highest "score" result of a reply.
nlohmann::json best_recordings(const nlohmann::json& reply);

// The releases of one AcoustID recording (an array, possibly empty). Asked
// with release groups, the service nests them: each of the recording's
// "releasegroups" has its own "releases", and a release there may lack the
// "title" its group carries. So: the recording's own "releases" when it has
// any, else the releases of every group in order, each without a title
// given its group's title.
nlohmann::json recording_releases(const nlohmann::json& recording);

}  // namespace lookup
