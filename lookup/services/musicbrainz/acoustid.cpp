#include "lookup/services/musicbrainz/acoustid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "lookup/services/http_client.h"
#include "lookup/services/json_read.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/service_failure.h"
#include "lookup/services/settings.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr std::string_view kService = "AcoustID";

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
    std::vector<const nlohmann::json*> order;
    for (const auto& r : results) order.push_back(&r);
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return jsonread::number(*a, "score", 0) > jsonread::number(*b, "score", 0);
    });
    return jsonread::list(*order.front(), "recordings");
}

nlohmann::json recording_releases(const nlohmann::json& recording) {
    const auto& own = jsonread::list(recording, "releases");
    if (!own.empty()) return own;
    nlohmann::json releases = nlohmann::json::array();
    for (const auto& group : jsonread::list(recording, "releasegroups")) {
        const std::string group_title = jsonread::text(group, "title");
        for (const auto& rel : jsonread::list(group, "releases")) {
            if (!rel.is_object()) continue;
            nlohmann::json copy = rel;
            if (jsonread::text(rel, "title").empty() && !group_title.empty()) copy["title"] = group_title;
            releases.push_back(std::move(copy));
        }
    }
    return releases;
}

nlohmann::json acoustid_lookup(const std::string& fp, long long duration) {
    const std::string key = acoustid_key();
    if (key.empty()) return nlohmann::json::array();
    http::Request request;
    request.method = "POST";
    request.url = acoustid_url();
    request.form = http::Params{{"client", key},
                                {"fingerprint", fp},
                                {"duration", std::to_string(duration)},
                                {"meta", "recordings releases releasegroups"},
                                {"format", "json"}};
    request.timeout = service_timing().request_limit;
    acoustid_pacer().wait_turn();
    const auto r = http::send(request);
    if (!r.completed) throw ServiceError("AcoustID request failed: " + r.error, service_note(kService, r));
    if (!r.ok())
        throw ServiceError("AcoustID request failed with status " + std::to_string(r.status), service_note(kService, r));
    const auto reply = jsonread::parse(r.body);
    if (reply.is_discarded()) throw ServiceError("AcoustID error: the reply is not JSON", unreadable_note(kService));
    if (jsonread::text(reply, "status") != "ok") {
        const std::string why = error_summary(reply);
        throw ServiceError("AcoustID error: " + why, "AcoustID rechazó la consulta (" + why + ")");
    }
    return best_recordings(reply);
}

}  // namespace lookup
