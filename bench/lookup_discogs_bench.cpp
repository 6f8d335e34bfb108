// Driver of the Discogs benchmark: one lookup of FILE against loopback fakes
// that answer at once (MusicBrainz, Cover Art Archive, Discogs and its
// picture host), with the measurements left out. MODE "with" lets Discogs
// find the pressing (two catalogue searches, the release, the picture);
// MODE "without" points Discogs at a closed port, so its steps cost only
// refused connections. The DR database steps are left out as well. Prints
// "seconds=S discogs=D media=M", D being the Discogs steps timed alone.
#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

#include "lookup/services/discogs/discogs_api.h"
#include "lookup/services/discogs/discogs_client.h"
#include "lookup/pipeline/discogs_refine.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "tests/lookup/fake_services.h"

namespace {

void json(httplib::Response& res, const std::string& body) { res.set_content(body, "application/json"); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[1]) != "with" && std::string(argv[1]) != "without")) {
        std::fprintf(stderr, "usage: %s with|without FILE\n", argv[0]);
        return 2;
    }
    const bool with_discogs = std::string(argv[1]) == "with";
    httplib::Server server;
    const int port = server.bind_to_any_port("127.0.0.1");
    const std::string base = "http://127.0.0.1:" + std::to_string(port);
    server.Get("/ws/2/release", [](const httplib::Request&, httplib::Response& res) {
        json(res, R"({"releases": [{"id": "rel", "title": "Blue Hours", "date": "2001"}]})");
    });
    server.Get("/ws/2/release/rel", [](const httplib::Request&, httplib::Response& res) {
        json(res, R"({"id": "rel", "country": "JP", "media": [{"format": "CD"}], "release-group": {"id": "rg"}})");
    });
    server.Get("/release-group/rg/front", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(40000, 'c'), "image/jpeg");
    });
    server.Get("/database/search", [](const httplib::Request& req, httplib::Response& res) {
        json(res, req.has_param("label") ? R"({"results": []})" : R"({"results": [{"id": 1, "country": "Japan"}]})");
    });
    server.Get("/releases/1", [base](const httplib::Request&, httplib::Response& res) {
        json(res, R"({"id": 1, "country": "Japan", "year": 2015, "notes": "MQA",
            "labels": [{"name": "Universal Music", "catno": "UICY-1234"}],
            "formats": [{"name": "CD", "descriptions": ["Album", "SHM-CD"]}],
            "images": [{"type": "primary", "uri": ")" + base + R"(/images/1.jpg"}]})");
    });
    server.Get("/images/1.jpg", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(std::string(120000, 'd'), "image/jpeg");
    });
    std::thread listener([&] { server.listen_after_bind(); });
    for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));

    // A port on which nothing listens, so connections to it are refused at once.
    const std::string closed = fakes::refusing_url();
    for (const char* name : {"PELLORA_MUSICBRAINZ_URL", "PELLORA_COVERART_URL", "PELLORA_ACOUSTID_URL"})
        ::setenv(name, base.c_str(), 1);
    ::setenv("PELLORA_DISCOGS_URL", (with_discogs ? base : closed).c_str(), 1);
    ::setenv("PELLORA_DR_DATABASE_URL", closed.c_str(), 1);

    lookup::init();
    // MusicBrainz's one-second spacing is the same in both modes and would
    // only add noise to the difference.
    lookup::set_service_timing(fakes::quick_timing());
    lookup::LookupOptions options;
    // The file's own decoding pass runs as in every lookup (a 5 s tone); it
    // costs the same in both modes and ends long before the services do.
    options.measurements.dr_database_search = [](const std::string&, const std::string&, const lookup::ServiceSession&) {
        return std::vector<lookup::PressingEntry>{};
    };
    const auto start = std::chrono::steady_clock::now();
    const auto r = lookup::lookup(argv[2], options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The Discogs steps alone, timed directly: the same refinement and cover
    // again on an empty cache (the lookup's own run filled it).
    lookup::clear_discogs_cache();
    lookup::LookupResult again;
    again.artist = r.artist;
    again.album = r.album;
    again.label = r.label;
    const auto tags = lookup::read_tags(argv[2]);
    const auto steps_start = std::chrono::steady_clock::now();
    lookup::DiscogsRecord refined = lookup::discogs_record(again);
    (void)lookup::discogs_refine(refined, tags, argv[2]);
    if (refined._discogs_id) lookup::discogs_cover_bytes(*refined._discogs_id);
    const double steps = std::chrono::duration<double>(std::chrono::steady_clock::now() - steps_start).count();
    std::printf("seconds=%.3f discogs=%.3f media=%s\n", seconds, steps, r.media.value_or("-").c_str());
    server.stop();
    listener.join();
    return 0;
}
