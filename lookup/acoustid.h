// The AcoustID lookup of recordings by fingerprint (fingerprint.h makes it).
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lookup/fingerprint.h"

namespace lookup {

// Recordings of the best-scoring result (an array, possibly empty). With no
// AcoustID key it returns an empty array without a request. Throws
// std::runtime_error on a transport failure, an error status, a reply that
// is not JSON or whose "status" is not "ok".
nlohmann::json acoustid_lookup(const std::string& fingerprint, long long duration);

// The pure part: recordings of the highest "score" result of a reply.
nlohmann::json best_recordings(const nlohmann::json& reply);

}  // namespace lookup
