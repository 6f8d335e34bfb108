// Front covers from the Cover Art Archive (redirects followed, 15 s each,
// at most 40 MiB, kept only when the bytes decode as a JPEG or PNG picture).
#pragma once

#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"

namespace lookup {

// The reply's bytes when the status is 200 and they decode as a picture,
// else empty. `failure`, when given and still empty, receives the note of a
// request that got no reply or a server error (a 404 only means no cover).
Bytes cover_bytes(const std::string& release_id, std::string* failure = nullptr);
Bytes cover_bytes_group(const std::string& release_group_id, std::string* failure = nullptr);

// cover_bytes of each id in order, one request after another; the first found.
Bytes cover_bytes_any(const std::vector<std::string>& release_ids, std::string* failure = nullptr);

}  // namespace lookup
