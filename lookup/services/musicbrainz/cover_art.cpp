#include "lookup/services/musicbrainz/cover_art.h"

#include "lookup/services/http_client.h"
#include "lookup/services/picture_check.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/service_failure.h"
#include "lookup/services/settings.h"
#include "common/text.h"

namespace lookup {

namespace {

Bytes fetch_front(const std::string& base, const std::string& id, std::string* failure) {
    http::Request request;
    // The id travels as one path segment, whatever characters it holds.
    request.url = base + "/" + common::text::percent_encode(id, common::text::Blank::percent) + "/front";
    request.timeout = service_timing().cover_limit;
    request.follow_redirects = true;
    request.max_body = http::kPictureBodyLimit;
    auto r = http::send(request);
    // A 404 is the archive's way of saying it has no cover: no failure.
    if (failure && failure->empty() && (!r.completed || r.status >= 500))
        *failure = service_note("Cover Art Archive", r);
    if (!r.completed || r.status != 200) return {};
    // Whatever the server says it sent, only a picture that decodes is a cover.
    if (!decodes_as_picture(r.body)) return {};
    return std::move(r.body);
}

}  // namespace

Bytes cover_bytes(const std::string& release_id, std::string* failure) {
    return fetch_front(caa_url(), release_id, failure);
}

Bytes cover_bytes_group(const std::string& release_group_id, std::string* failure) {
    return fetch_front(caa_group_url(), release_group_id, failure);
}

Bytes cover_bytes_any(const std::vector<std::string>& release_ids, std::string* failure) {
    for (const auto& id : release_ids) {
        if (auto bytes = cover_bytes(id, failure); !bytes.empty()) return bytes;
    }
    return {};
}

}  // namespace lookup
