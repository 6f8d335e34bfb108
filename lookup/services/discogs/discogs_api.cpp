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

nlohmann::json parse(const std::string& body, const char* what) {
    auto j = nlohmann::json::parse(body, nullptr, false);
    if (j.is_discarded()) throw DiscogsReplyError(std::string("the Discogs ") + what + " reply is not JSON");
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

nlohmann::json discogs_search(const std::string& catno, const std::string& barcode, const std::string& label,
                              const std::string& artist, const std::string& album, const std::string& format) {
    http::Params params{{"type", "release"}, {"per_page", "5"}};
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
        return nlohmann::json::array();
    }
    const auto body = _discogs_get(discogs_url() + "/database/search", params);
    if (!body) return nlohmann::json::array();
    const nlohmann::json reply = parse(*body, "search");
    const auto& results = jsonread::list(reply, "results");
    nlohmann::json first = nlohmann::json::array();
    for (size_t i = 0; i < results.size() && i < kMostResults; ++i) first.push_back(results[i]);
    return first;
}

nlohmann::json discogs_release(const std::string& release_id) {
    if (release_id.empty()) return nullptr;
    const auto body = _discogs_get(discogs_url() + "/releases/" + path_segment(release_id), {});
    if (!body) return nullptr;
    auto release = parse(*body, "release");
    return release.is_object() ? release : nlohmann::json();
}

Bytes discogs_cover_bytes(const std::string& release_id) {
    nlohmann::json release;
    try {
        release = discogs_release(release_id);
    } catch (const DiscogsReplyError&) {
        return {};  // no cover is the whole outcome of a bad reply here
    }
    const std::string address = cover_address(release);
    if (!is_web_address(address)) return {};
    http::Request request;
    request.url = address;
    request.headers = discogs_headers_for(address);
    request.timeout = kCoverTimeout;
    request.follow_redirects = true;
    request.max_body = http::kPictureBodyLimit;
    http::Response reply = http::send(request);
    if (!reply.completed || reply.status != 200) return {};
    // Whatever the server says it sent, only a picture that decodes is a cover.
    if (!decodes_as_picture(reply.body)) return {};
    return std::move(reply.body);
}

}  // namespace lookup
