#include "lookup/services/musicbrainz/cover_art.h"

#include "lookup/services/http_client.h"
#include "lookup/services/picture_check.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr Service kService = Service::cover_art;

ServiceResult<Bytes> fetch_front(const std::string& base, const std::string& id, const ServiceSession& session) {
    http::Request request;
    // The id travels as one path segment, whatever characters it holds.
    request.url = base + "/" + common::text::percent_encode(id, common::text::Blank::percent) + "/front";
    request.timeout = service_timing().cover_limit;
    request.follow_redirects = true;
    request.max_body = http::kPictureBodyLimit;
    auto reply = session.ask(kService, request);
    ServiceResult<Bytes> result;
    if ((result.failure = reply.failure)) return result;
    http::Response& r = reply.value;
    // A 404 is the archive's way of saying it has no cover: no failure.
    if (r.status >= 500) result.failure = status_failure(kService, r);
    // Whatever the server says it sent, only a picture that decodes is a cover.
    if (r.status == 200 && decodes_as_picture(r.body)) result.value = std::move(r.body);
    return result;
}

}  // namespace

ServiceResult<Bytes> cover_bytes(const std::string& release_id, const ServiceSession& session) {
    return fetch_front(caa_url(), release_id, session);
}

ServiceResult<Bytes> cover_bytes_group(const std::string& release_group_id, const ServiceSession& session) {
    return fetch_front(caa_group_url(), release_group_id, session);
}

ServiceResult<Bytes> cover_bytes_any(const std::vector<std::string>& release_ids, const ServiceSession& session) {
    ServiceResult<Bytes> found;
    for (const auto& id : release_ids) {
        auto one = cover_bytes(id, session);
        if (!found.failure) found.failure = std::move(one.failure);
        if (!one.value.empty()) {
            found.value = std::move(one.value);
            break;
        }
    }
    return found;
}

}  // namespace lookup
