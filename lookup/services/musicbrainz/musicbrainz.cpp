/*
 * Queries MusicBrainz for recordings, releases and release groups. Requests pass through mb_get(),
 * which adds the headers, the pacing and a single retry after a 503. fetch_object() then turns a
 * reply into one object, releases_of() into an array of releases, and mb_search_release_group()
 * picks an id out of the hits itself. Failures travel in the ServiceResult beside the value.
 */
#include "lookup/services/musicbrainz/musicbrainz.h"

#include <algorithm>
#include <vector>

#include "lookup/services/json_read.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "lookup/record/title_match.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr Service kService = Service::musicbrainz;

// An id from tags or a reply becomes one path segment, whatever it holds.
std::string path_segment(const std::string& id) {
    return common::text::percent_encode(id, common::text::Blank::percent);
}

ServiceResult<nlohmann::json> fetch_object(const std::string& path, const http::Params& params,
                                           const ServiceSession& session) {
    ServiceResult<nlohmann::json> result;
    const auto reply = mb_get(path, params, session);
    if ((result.failure = reply.failure)) return result;
    if ((result.failure = reply_failure(kService, reply.value))) return result;
    // Gives null both for text that is not JSON and for JSON that is not an object, so the one
    // test below covers the two cases.
    result.value = jsonread::parse_object(reply.value.body);
    if (result.value.is_null()) result.failure = unreadable_failure(kService);
    return result;
}

// The reply's "releases"; `any_status` reads the body of an error reply too.
ServiceResult<nlohmann::json> releases_of(const ServiceResult<http::Response>& reply, bool any_status) {
    ServiceResult<nlohmann::json> result;
    result.value = nlohmann::json::array();
    if ((result.failure = reply.failure)) return result;
    const http::Response& r = reply.value;
    // With any_status set, the status is not looked at here and an error reply goes on to be
    // parsed.
    if (!any_status && (result.failure = reply_failure(kService, r))) return result;
    const auto object = jsonread::parse_object(r.body);
    // An unreadable body is a failure only under a success status. With any_status set, an error
    // reply that is not an object gives an empty array and no failure.
    if (object.is_null() && r.ok()) result.failure = unreadable_failure(kService);
    result.value = jsonread::list(object, "releases");
    return result;
}

ServiceResult<nlohmann::json> search_releases(const std::string& query, int limit, const ServiceSession& session) {
    return releases_of(
        mb_get("/release", {{"query", query}, {"fmt", "json"}, {"limit", std::to_string(limit)}}, session), false);
}

// One walk over the hits in reply order, stopping at the first weak one.
std::string pick_group(const nlohmann::json& groups, const std::string& album, bool albums_only) {
    for (const auto& g : groups) {
        // Relies on the hits coming best first. With scores of 100, 79 and 95 the third is never
        // looked at, and a hit without a score reads as 0 and ends the walk too.
        if (jsonread::number(g, "score", 0) < 80) break;
        if (!_titles_match(jsonread::text(g, "title"), album)) continue;
        if (albums_only && jsonread::text(g, "primary-type") != "Album") continue;
        const std::string id = jsonread::text(g, "id");
        // A matching group without an id does not end the search; the next hit gets its turn.
        if (!id.empty()) return id;
    }
    return {};
}

}  // namespace

// Sends the request and, on a 503, waits and sends it once more. A second 503 is returned as it
// is, so callers still have to check the status.
ServiceResult<http::Response> mb_get(const std::string& path, const http::Params& params,
                                     const ServiceSession& session) {
    http::Request request;
    request.url = mb_url() + path;
    request.query = params;
    request.headers = mb_headers();
    request.timeout = service_timing().request_limit;
    auto reply = session.ask(kService, request, &musicbrainz_pacer());
    if (!reply.failed() && reply.value.status == 503) {
        const auto cap = service_timing().retry_after_cap;
        // Falls back to one second when the header is absent or not a plain number, as with a
        // date. A value of "2.5" becomes 2500 ms, then limited by the cap.
        const double seconds = http::retry_after_seconds(reply.value.retry_after.value_or("")).value_or(1.0);
        auto wait = std::chrono::milliseconds(static_cast<long long>(seconds * 1000.0));
        if (wait > cap) wait = cap;
        // A false return means the wait was cut short by a stop, so the second request is not
        // sent.
        if (!session.pause(wait)) return {{}, stopped_failure(kService)};
        // The retry passes through the pacer again, so it keeps the same spacing as any other
        // request.
        reply = session.ask(kService, request, &musicbrainz_pacer());
    }
    return reply;
}

ServiceResult<nlohmann::json> mb_recording(const std::string& mbid, const ServiceSession& session) {
    return fetch_object("/recording/" + path_segment(mbid),
                        {{"inc", "artists releases release-groups media"}, {"fmt", "json"}}, session);
}

ServiceResult<nlohmann::json> mb_release(const std::string& release_id, const ServiceSession& session) {
    return fetch_object("/release/" + path_segment(release_id),
                        {{"inc", "labels+media+release-groups"}, {"fmt", "json"}}, session);
}

ServiceResult<nlohmann::json> mb_lookup_barcode(const std::string& barcode, const ServiceSession& session) {
    return search_releases("barcode:" + barcode, 10, session);
}

ServiceResult<nlohmann::json> mb_lookup_catno(const std::string& catno, const std::string& label,
                                              const ServiceSession& session) {
    std::string query = "catno:" + catno;
    // The label only narrows the search when there is one: catalogue number ABC1 with label Foo
    // gives catno:ABC1 AND label:"Foo", and without a label just catno:ABC1.
    if (!label.empty()) query += " AND label:\"" + label + "\"";
    return search_releases(query, 10, session);
}

ServiceResult<nlohmann::json> mb_release_group_releases(const std::string& release_group_id,
                                                        const ServiceSession& session) {
    // A single request for up to 100 releases; no further page is asked for.
    return releases_of(mb_get("/release",
                              {{"release-group", release_group_id}, {"inc", "media+labels"}, {"fmt", "json"}, {"limit", "100"}},
                              session),
                       false);
}

ServiceResult<std::string> mb_search_release_group(const std::string& artist, const std::string& album,
                                                   const ServiceSession& session) {
    // The first form ties each name to its field; the second is a looser search on the bare words,
    // sent only when the first yields no id.
    const std::string forms[] = {"artist:\"" + artist + "\" AND releasegroup:\"" + album + "\"",
                                 artist + " " + album};
    // A failure counts only when neither form got a readable reply.
    std::optional<ServiceFailure> first_failure;
    bool answered = false;
    // A stop during the pause before the second form returns the stopped failure, even if the
    // first form was answered.
    for (int i = 0; i < 2; ++i) {
        // The pause spaces two requests; a form that will not be sent needs none.
        if (i == 1 && !session.refusal(kService) && !session.pause(service_timing().release_group_pause))
            return {{}, stopped_failure(kService)};
        const auto reply = mb_get("/release-group", {{"query", forms[i]}, {"fmt", "json"}, {"limit", "10"}}, session);
        std::optional<ServiceFailure> failure = reply.failure;
        if (!failure) failure = reply_failure(kService, reply.value);
        // Left null after a failure, so the body of a failed reply is not parsed.
        const auto object = failure ? nlohmann::json() : jsonread::parse_object(reply.value.body);
        if (!failure && object.is_null()) failure = unreadable_failure(kService);
        if (failure) {
            // Keeps the earliest failure; one from the second form does not replace it.
            if (!first_failure) first_failure = std::move(failure);
            continue;
        }
        answered = true;
        const auto& groups = jsonread::list(object, "release-groups");
        // Albums get a full walk of their own before other types are considered. If an EP scores
        // 100 and an album 90 and both titles match, the album wins.
        std::string id = pick_group(groups, album, true);
        if (id.empty()) id = pick_group(groups, album, false);
        if (!id.empty()) return {id, std::nullopt};
    }
    // One readable reply is enough to make "nothing found" a real answer: an empty id with no
    // failure, even if the other form failed.
    if (answered) return {};
    return {{}, first_failure};
}

std::string release_media(const nlohmann::json& release) {
    std::vector<std::string> formats;
    for (const auto& m : jsonread::list(release, "media")) {
        const std::string f = jsonread::text(m, "format");
        // A linear search over a vector keeps the formats in the order of the discs, which a
        // sorted set would lose. Discs of SACD, CD and SACD give "SACD + CD".
        if (!f.empty() && std::find(formats.begin(), formats.end(), f) == formats.end()) formats.push_back(f);
    }
    std::string joined;
    for (const auto& f : formats) joined += (joined.empty() ? "" : " + ") + f;
    return joined;
}

ServiceResult<nlohmann::json> mb_search_sacd_releases(const std::string& artist, const std::string& album,
                                                      const ServiceSession& session) {
    const std::string query = "artist:\"" + artist + "\" AND release:\"" + album + "\" AND format:\"SACD\"";
    // Passes true for any_status, so an error status alone is not a failure here: its "releases"
    // are used if the body has them, else the array is empty. A request without a reply still
    // fails.
    return releases_of(mb_get("/release", {{"query", query}, {"fmt", "json"}, {"limit", "5"}}, session), true);
}

}  // namespace lookup
