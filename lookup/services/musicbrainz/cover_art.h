// Front covers from the Cover Art Archive (redirects followed, 15 s each,
// at most 40 MiB, kept only when the bytes decode as a JPEG or PNG picture).
#pragma once

#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "lookup/services/service_session.h"

namespace lookup {

// The reply's bytes when the status is 200 and they decode as a picture,
// else empty. Fails on a request that got no reply or a server error (a 404
// only means no cover).
ServiceResult<Bytes> cover_bytes(const std::string& release_id, const ServiceSession& session = {});
ServiceResult<Bytes> cover_bytes_group(const std::string& release_group_id, const ServiceSession& session = {});

// cover_bytes of each id in order, one request after another; the first
// found, with the first failure met on the way (if any).
ServiceResult<Bytes> cover_bytes_any(const std::vector<std::string>& release_ids, const ServiceSession& session = {});

}  // namespace lookup
