/*
 * Asks AcoustID which recordings fit a fingerprint and its duration, and returns those of the
 * best-scored result. acoustid_lookup sends one POST, checks the reply in stages and hands it to
 * best_recordings. Without a key the answer is an empty array; a failed request or an unusable
 * reply throws std::runtime_error.
 */
#include "lookup/acoustid.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "lookup/http_client.h"
#include "lookup/json_read.h"
#include "lookup/request_pacer.h"
#include "lookup/settings.h"
#include "lookup/text_util.h"

namespace lookup {

namespace {

// What a failed reply says, for the error text: its "status" and its
// "error" "message", each cut short. The reply itself is never written out:
// it is outside data of any size and shape.
std::string error_summary(const nlohmann::json& reply) {
    auto shortened = [](std::string s) {
        constexpr size_t kMax = 200;
        if (s.size() > kMax) s = text::first_chars(s, kMax) + "…";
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
    // Highest score first, a missing score counting as 0; the stable sort keeps the reply's order
    // for ties. With scores 0.4, 0.9 and 0.9 the second result wins, and the third is not
    // consulted even if the second has no recordings.
    std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
        return jsonread::number(*a, "score", 0) > jsonread::number(*b, "score", 0);
    });
    return jsonread::list(*order.front(), "recordings");
}

nlohmann::json acoustid_lookup(const std::string& fp, long long duration) {
    const std::string key = acoustid_key();
    // The caller can't tell this empty array from a lookup without matches.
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
    // Taken only once a request is certain to follow, so a call without a key uses up no turn.
    acoustid_pacer().wait_turn();
    const auto r = http::send(request);
    if (!r.completed) throw std::runtime_error("AcoustID request failed: " + r.error);
    if (!r.ok()) throw std::runtime_error("AcoustID request failed with status " + std::to_string(r.status));
    const auto reply = jsonread::parse(r.body);
    // Bad JSON shows up as a discarded value, so this test comes before the first field is read.
    if (reply.is_discarded()) throw std::runtime_error("AcoustID error: the reply is not JSON");
    if (jsonread::text(reply, "status") != "ok") throw std::runtime_error("AcoustID error: " + error_summary(reply));
    return best_recordings(reply);
}

}  // namespace lookup
