/*
 * Asks AcoustID for the recordings that match a fingerprint and reads the reply. acoustid_lookup()
 * tests the outcome in steps, from transport through HTTP status and JSON to the reply's own
 * "status", and only then hands the reply to best_recordings(). recording_releases() works
 * separately, on one recording of that result.
 */
#include "lookup/services/musicbrainz/acoustid.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "lookup/services/http_client.h"
#include "lookup/services/json_read.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr Service kService = Service::acoustid;

// What a failed reply says, for the error text: its "status" and its
// "error" "message", each cut short. The reply itself is never written out:
// it is outside data of any size and shape.
std::string error_summary(const nlohmann::json& reply) {
    auto shortened = [](std::string s) {
        constexpr size_t kMax = 200;
        if (s.size() > kMax) s = common::text::first_chars(s, kMax) + "…";
        return s;
    };
    std::string out = "status " + shortened(jsonread::text(reply, "status"));
    const std::string message = jsonread::text(jsonread::member(reply, "error"), "message");
    if (!message.empty()) out += ": " + shortened(message);
    return out;
}

}  // namespace

nlohmann::json best_recordings(const nlohmann::json& reply) {
    const auto& results = jsonread::list(reply, "results");
    if (results.empty()) return nlohmann::json::array();
    // Sorts pointers, so the results themselves are not copied. The sort is stable and a missing
    // score counts as 0: scores of 0.4, 0.9 and 0.9 pick the second result.
    std::vector<const nlohmann::json*> order;
    for (const auto& r : results) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return jsonread::number(*a, "score", 0) > jsonread::number(*b, "score", 0);
    });
    // Only the top result is read. When it has no recordings the answer is empty, even if a lower
    // one has some.
    return jsonread::list(*order.front(), "recordings");
}

nlohmann::json recording_releases(const nlohmann::json& recording) {
    const auto& own = jsonread::list(recording, "releases");
    if (!own.empty()) return own;
    nlohmann::json releases = nlohmann::json::array();
    for (const auto& group : jsonread::list(recording, "releasegroups")) {
        const std::string group_title = jsonread::text(group, "title");
        for (const auto& rel : jsonread::list(group, "releases")) {
            // Setting a title on a text or a number would throw, so anything but an object is
            // passed over.
            if (!rel.is_object()) continue;
            // The reply is const, so the title is filled in on a copy.
            nlohmann::json copy = rel;
            if (jsonread::text(rel, "title").empty() && !group_title.empty()) copy["title"] = group_title;
            releases.push_back(std::move(copy));
        }
    }
    return releases;
}

ServiceResult<nlohmann::json> acoustid_lookup(const std::string& fp, long long duration,
                                              const ServiceSession& session) {
    ServiceResult<nlohmann::json> result;
    // Set first, so that every early return below carries an empty array rather than a null.
    result.value = nlohmann::json::array();
    const std::string key = acoustid_key();
    if (key.empty()) return result;
    http::Request request;
    request.method = "POST";
    request.url = acoustid_url();
    request.form = http::Params{{"client", key},
                                {"fingerprint", fp},
                                {"duration", std::to_string(duration)},
                                {"meta", "recordings releases releasegroups"},
                                {"format", "json"}};
    request.timeout = service_timing().request_limit;
    const auto reply = session.ask(kService, request, &acoustid_pacer());
    // Assigns and tests in one go: a failure is stored in the result and ends the lookup.
    if ((result.failure = reply.failure)) return result;
    if ((result.failure = reply_failure(kService, reply.value))) return result;
    const auto parsed = jsonread::parse(reply.value.body);
    if (parsed.is_discarded()) {
        result.failure = unreadable_failure(kService);
        return result;
    }
    // JSON that is not an object also ends here, since its "status" reads as empty; only text that
    // does not parse counts as unreadable.
    if (jsonread::text(parsed, "status") != "ok") {
        result.failure = ServiceFailure{kService, FailureKind::rejected,
                                        "AcoustID rechazó la consulta (" + error_summary(parsed) + ")"};
        return result;
    }
    result.value = best_recordings(parsed);
    return result;
}

}  // namespace lookup
