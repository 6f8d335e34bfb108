// The Discogs API requests of the refinement: the database search, one
// release, and the cover picture of a release. All go through the cached
// client (discogs_client.h) except the picture itself.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "lookup/record/lookup_result.h"
#include "lookup/services/service_session.h"

namespace lookup {

// GET of the Discogs address + "/database/search" with "type" = "release",
// "per_page" = 5 and, by the first rule that applies: "catno" (and "label"
// when given); else "barcode"; else "artist", "release_title" = album (and
// "format" when given); else no request. Every argument may be empty.
// The reply's "results" (at most five; an empty array when the request
// failed). A successful reply that is not JSON fails with the kind
// `unreadable`, which ends a refinement.
ServiceResult<nlohmann::json> discogs_search(const std::string& catno, const std::string& barcode,
                                             const std::string& label, const std::string& artist,
                                             const std::string& album, const std::string& format,
                                             const ServiceSession& session = {});

// GET of the Discogs address + "/releases/{id}": the release object, or null
// when the request failed, Discogs has no such release or the reply is not
// an object. A successful reply that is not JSON fails as `unreadable`.
ServiceResult<nlohmann::json> discogs_release(const std::string& release_id, const ServiceSession& session = {});

// The release's primary image (else its first image), fetched directly from
// the address the reply names when that is an http or https address: no
// cache, no retry, 15 seconds, redirects followed, the Authorization only for
// the Discogs host. The body of a 200 reply, or empty; only the release's
// request reports a failure (a picture that cannot be had is no failure).
ServiceResult<Bytes> discogs_cover_bytes(const std::string& release_id, const ServiceSession& session = {});

}  // namespace lookup
