#include "lookup/services/musicbrainz/musicbrainz.h"

#include <cctype>
#include <stdexcept>
#include <thread>

#include "lookup/services/json_read.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/service_failure.h"
#include "lookup/services/settings.h"
#include "lookup/record/title_match.h"
#include "common/text.h"

namespace lookup {

namespace {

// An id from tags or a reply becomes one path segment, whatever it holds.
std::string path_segment(const std::string& id) {
    return common::text::percent_encode(id, common::text::Blank::percent);
}

nlohmann::json parse_object(const http::Response& r) { return jsonread::parse_object(r.body); }

constexpr std::string_view kService = "MusicBrainz";

nlohmann::json fetch_object(const std::string& what, const std::string& path, const http::Params& params) {
    const auto r = mb_get(path, params);
    if (!r.completed)
        throw ServiceError("MusicBrainz " + what + " request failed: " + r.error, service_note(kService, r));
    if (!r.ok())
        throw ServiceError("MusicBrainz " + what + " request failed with status " + std::to_string(r.status),
                           service_note(kService, r));
    auto j = parse_object(r);
    if (j.is_null()) throw ServiceError("MusicBrainz " + what + " reply is not a JSON object", unreadable_note(kService));
    return j;
}

// Keeps the note of the first failure in `failure`, when given.
void note_failure(std::string* failure, const std::string& note) {
    if (failure && failure->empty()) *failure = note;
}

nlohmann::json releases_of(const http::Response& r, bool any_status, std::string* failure) {
    if (!r.completed || (!any_status && !r.ok())) {
        note_failure(failure, service_note(kService, r));
        return nlohmann::json::array();
    }
    const auto reply = parse_object(r);
    if (reply.is_null() && r.ok()) note_failure(failure, unreadable_note(kService));
    return jsonread::list(reply, "releases");
}

nlohmann::json search_releases(const std::string& query, int limit, std::string* failure) {
    return releases_of(mb_get("/release", {{"query", query}, {"fmt", "json"}, {"limit", std::to_string(limit)}}),
                       false, failure);
}

// One walk over the hits in reply order, stopping at the first weak one.
std::string pick_group(const nlohmann::json& groups, const std::string& album, bool albums_only) {
    for (const auto& g : groups) {
        if (jsonread::number(g, "score", 0) < 80) break;
        if (!_titles_match(jsonread::text(g, "title"), album)) continue;
        if (albums_only && jsonread::text(g, "primary-type") != "Album") continue;
        const std::string id = jsonread::text(g, "id");
        if (!id.empty()) return id;
    }
    return {};
}

}  // namespace

http::Response mb_get(const std::string& path, const http::Params& params) {
    http::Request request;
    request.url = mb_url() + path;
    request.query = params;
    request.headers = mb_headers();
    request.timeout = service_timing().request_limit;
    musicbrainz_pacer().wait_turn();
    auto response = http::send(request);
    if (response.completed && response.status == 503) {
        const auto cap = service_timing().retry_after_cap;
        const double seconds = http::retry_after_seconds(response.retry_after.value_or("")).value_or(1.0);
        auto wait = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
        if (wait > cap) wait = cap;
        std::this_thread::sleep_for(wait);
        musicbrainz_pacer().wait_turn();
        response = http::send(request);
    }
    return response;
}

nlohmann::json mb_recording(const std::string& mbid) {
    return fetch_object("recording", "/recording/" + path_segment(mbid),
                        {{"inc", "artists releases release-groups media"}, {"fmt", "json"}});
}

nlohmann::json mb_release(const std::string& release_id) {
    return fetch_object("release", "/release/" + path_segment(release_id),
                        {{"inc", "labels+media+release-groups"}, {"fmt", "json"}});
}

nlohmann::json mb_lookup_barcode(const std::string& barcode, std::string* failure) {
    return search_releases("barcode:" + barcode, 10, failure);
}

nlohmann::json mb_lookup_catno(const std::string& catno, const std::string& label, std::string* failure) {
    std::string query = "catno:" + catno;
    if (!label.empty()) query += " AND label:\"" + label + "\"";
    return search_releases(query, 10, failure);
}

nlohmann::json mb_release_group_releases(const std::string& release_group_id, std::string* failure) {
    return releases_of(mb_get("/release", {{"release-group", release_group_id},
                                           {"inc", "media+labels"},
                                           {"fmt", "json"},
                                           {"limit", "100"}}),
                       false, failure);
}

std::string mb_search_release_group(const std::string& artist, const std::string& album, std::string* failure) {
    const std::string forms[] = {"artist:\"" + artist + "\" AND releasegroup:\"" + album + "\"",
                                 artist + " " + album};
    // A failure counts only when neither form got a readable reply.
    std::string first_failure;
    bool answered = false;
    for (int i = 0; i < 2; ++i) {
        if (i == 1) std::this_thread::sleep_for(service_timing().release_group_pause);
        const auto r = mb_get("/release-group", {{"query", forms[i]}, {"fmt", "json"}, {"limit", "10"}});
        if (!r.ok()) {
            note_failure(&first_failure, service_note(kService, r));
            continue;
        }
        const auto reply = parse_object(r);
        if (reply.is_null()) {
            note_failure(&first_failure, unreadable_note(kService));
            continue;
        }
        answered = true;
        const auto& groups = jsonread::list(reply, "release-groups");
        std::string id = pick_group(groups, album, true);
        if (id.empty()) id = pick_group(groups, album, false);
        if (!id.empty()) return id;
    }
    if (!answered) note_failure(failure, first_failure);
    return {};
}

nlohmann::json mb_search_sacd_releases(const std::string& artist, const std::string& album, std::string* failure) {
    const std::string query =
        "artist:\"" + artist + "\" AND release:\"" + album + "\" AND format:\"SACD\"";
    return releases_of(mb_get("/release", {{"query", query}, {"fmt", "json"}, {"limit", "5"}}), true, failure);
}

}  // namespace lookup
