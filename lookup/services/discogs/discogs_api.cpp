/*
 * Asks Discogs for search hits, for one release and for a release's cover picture. The two JSON
 * calls go through _discogs_get and then parse, which records a failure when the body is not JSON.
 * discogs_cover_bytes builds on discogs_release: it picks an image address from the release and
 * downloads it through the session. Results carry a value and an optional failure, and a result
 * without a failure can still be empty.
 */
#include "lookup/services/discogs/discogs_api.h"

#include "lookup/services/discogs/discogs_client.h"
#include "lookup/services/http_client.h"
#include "lookup/services/json_read.h"
#include "lookup/services/picture_check.h"
#include "lookup/services/settings.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr size_t kMostResults = 5;
constexpr std::chrono::seconds kCoverTimeout{15};

// A release number from a reply travels as one path segment, whatever it holds.
std::string path_segment(const std::string& id) {
    return common::text::percent_encode(id, common::text::Blank::percent);
}

// The body as JSON; a body that is not JSON leaves the result failed.
template <typename T>
nlohmann::json parse(const std::string& body, const char* what, ServiceResult<T>& result) {
    // The false turns exceptions off, so bad input comes back as a discarded value instead of
    // throwing.
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded()) {
        // The refinement ends here and keeps what it had written.
        result.failure = ServiceFailure{Service::discogs, FailureKind::unreadable,
                                        std::string("Discogs respondió con datos ilegibles; se conserva lo ya refinado "
                                                    "(the Discogs ") +
                                            what + " reply is not JSON)"};
        return nullptr;
    }
    return j;
}

// "uri" of the first image of type "primary", else of the first image.
std::string cover_address(const nlohmann::json& release) {
    const auto& images = jsonread::list(release, "images");
    for (const auto& image : images)
        if (jsonread::text(image, "type") == "primary") return jsonread::text(image, "uri");
    return images.empty() ? std::string() : jsonread::text(images[0], "uri");
}

}  // namespace

ServiceResult<nlohmann::json> discogs_search(const std::string& catno, const std::string& barcode,
                                             const std::string& label, const std::string& artist,
                                             const std::string& album, const std::string& format,
                                             const ServiceSession& session) {
    ServiceResult<nlohmann::json> result;
    // Set before anything can return, so callers get an array even when the search fails or is not
    // made.
    result.value = nlohmann::json::array();
    http::Params params{{"type", "release"}, {"per_page", "5"}};
    // Only the strongest key given is used: catalogue number, then barcode, then artist with
    // album. The label narrows only a catalogue number search, and the format only one by artist
    // and album.
    if (!catno.empty()) {
        params.emplace_back("catno", catno);
        if (!label.empty()) params.emplace_back("label", label);
    } else if (!barcode.empty()) {
        params.emplace_back("barcode", barcode);
    } else if (!artist.empty() && !album.empty()) {
        params.emplace_back("artist", artist);
        params.emplace_back("release_title", album);
        if (!format.empty()) params.emplace_back("format", format);
    } else {
        // Nothing to search by, such as an artist without an album: no request is sent, and the
        // empty array comes back without a failure.
        return result;
    }
    const auto body = _discogs_get(discogs_url() + "/database/search", params, session);
    result.failure = body.failure;
    if (!body.value) return result;
    const nlohmann::json reply = parse(*body.value, "search", result);
    const auto& results = jsonread::list(reply, "results");
    // The request already asks for five per page; this bound holds even if the reply brings more.
    for (size_t i = 0; i < results.size() && i < kMostResults; ++i) result.value.push_back(results[i]);
    return result;
}

ServiceResult<nlohmann::json> discogs_release(const std::string& release_id, const ServiceSession& session) {
    ServiceResult<nlohmann::json> result;
    if (release_id.empty()) return result;
    const auto body = _discogs_get(discogs_url() + "/releases/" + path_segment(release_id), {}, session);
    result.failure = body.failure;
    if (!body.value) return result;
    auto release = parse(*body.value, "release", result);
    // JSON that is not an object, such as a list, is dropped without a failure, leaving the value
    // as it was.
    if (release.is_object()) result.value = std::move(release);
    return result;
}

ServiceResult<Bytes> discogs_cover_bytes(const std::string& release_id, const ServiceSession& session) {
    ServiceResult<Bytes> result;
    auto release = discogs_release(release_id, session);
    // A release that cannot be read gives no cover, and says no more.
    if (release.failure && release.failure->kind != FailureKind::unreadable) result.failure = release.failure;
    const std::string address = cover_address(release.value);
    if (!is_web_address(address)) return result;
    http::Request request;
    request.url = address;
    // The address comes from the reply and need not be on the API's host, so the headers are
    // chosen for that address.
    request.headers = discogs_headers_for(address);
    request.timeout = kCoverTimeout;
    request.follow_redirects = true;
    request.max_body = http::kPictureBodyLimit;
    auto reply = session.ask(Service::discogs, request);
    // A failed download or a status other than 200 means no cover and is not reported as a
    // failure.
    if (reply.failed() || reply.value.status != 200) return result;
    // Whatever the server says it sent, only a picture that decodes is a cover.
    if (decodes_as_picture(reply.value.body)) result.value = std::move(reply.value.body);
    return result;
}

}  // namespace lookup
