// The identification steps with every web service answered in memory: the
// fuzz input becomes the body of the replies of one service, every other
// request gets a 404. Nothing leaves the process; the service addresses
// point at a closed local port in case a request ever got past the stand-in.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/fuzz_support.h"
#include "lookup/services/http_client.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/pipeline/lookup_state.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"

namespace fuzzsupport {

// True when this request is one the fuzz input answers.
using Route = std::function<bool(const lookup::http::Request&)>;

inline void prepare_services() {
    static const bool ready = [] {
        for (const char* name : {"PELLORA_ACOUSTID_URL", "PELLORA_MUSICBRAINZ_URL", "PELLORA_COVERART_URL",
                                 "PELLORA_DISCOGS_URL", "PELLORA_DR_DATABASE_URL"})
            ::setenv(name, "http://127.0.0.1:9", 1);
        ::setenv("XDG_CONFIG_HOME", scratch_dir().c_str(), 1);
        std::filesystem::create_directories(scratch_dir() + "/pellora");
        std::ofstream(scratch_dir() + "/pellora/config.json")
            << R"({"acoustid_key": "fuzzkey", "discogs_key": "k", "discogs_secret": "s"})";
        lookup::reload_config();
        lookup::set_service_timing({std::chrono::milliseconds(0), std::chrono::milliseconds(0),
                                    std::chrono::milliseconds(0), std::chrono::milliseconds(0)});
        lookup::musicbrainz_pacer().set_interval(std::chrono::milliseconds(0));
        lookup::acoustid_pacer().set_interval(std::chrono::milliseconds(0));
        return true;
    }();
    (void)ready;
}

// A stand-in for the web: each request gets the body of the first route that
// takes it (status 200), any other request a 404. Holds until the next call.
inline void answer_routes(std::vector<std::pair<Route, std::string>> routes) {
    prepare_services();
    lookup::http::set_transport([routes = std::move(routes)](const lookup::http::Request& request) {
        lookup::http::Response response;
        response.completed = true;
        response.status = 404;
        for (const auto& [route, body] : routes) {
            if (!route(request)) continue;
            response.status = 200;
            response.body = body;
            break;
        }
        return response;
    });
}

// Answers the routed requests with `body` (status 200) until the next call.
inline void answer_with(Route route, std::string body) {
    answer_routes({{std::move(route), std::move(body)}});
}

// A lookup state as the orchestrator hands it to the identification, for a
// file that does not exist (so no embedded cover is found).
inline lookup::LookupState state_for(const std::string& ext) {
    lookup::LookupState s;
    s.record.path = scratch_dir() + "/Artist - Blue Hours (1999) [UICY-1234]/01 - Track" + ext;
    s.ext = ext;
    s.folder = "Artist - Blue Hours (1999) [UICY-1234]";
    return s;
}

// The fingerprint is not what is fuzzed: a fixed one.
inline lookup::LookupOptions options() {
    lookup::LookupOptions o;
    o.fingerprint = [](const std::string&) { return lookup::Fingerprint{"AQADtEkUZUqS", 215}; };
    return o;
}

inline bool url_is(const lookup::http::Request& r, const std::string& url) { return r.url == url; }
inline bool url_starts(const lookup::http::Request& r, const std::string& prefix) {
    return r.url.compare(0, prefix.size(), prefix) == 0;
}
inline bool has_query(const lookup::http::Request& r, const std::string& key) {
    for (const auto& [k, v] : r.query)
        if (k == key) return true;
    return false;
}

}  // namespace fuzzsupport
