// Driver of the DR database benchmark. Every web service answers at once
// from fakes on 127.0.0.1; the fingerprint and the whole-file measurements
// are stand-ins, so two lookups of FILE differ only in the DR database
// steps (a search that finds 12 rows, 10 kept and enriched from their
// detail pages). Prints:
//   lookup_without=S lookup_with=S        medians of RUNS lookups each
//   steps_alone=S                         search and enrichment by themselves
//   enrich_latency_ms=L enrich=S most_at_once=N
// the last line from the enrichment alone with every detail page answering
// after L ms, as a slow network would.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "lookup/services/dr_database/dr_database.h"
#include "lookup/measuring/file_pass.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/settings.h"
#include "lookup/file/stream_info.h"
#include "tests/lookup/fake_services.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point t0) { return std::chrono::duration<double>(Clock::now() - t0).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void serve_pressings(fakes::FakeDrDatabase& site, const std::string& album, std::chrono::milliseconds latency) {
    std::vector<fakes::DrRow> rows;
    for (int i = 0; i < 12; ++i) {
        const std::string path = "/album/view/" + std::to_string(i);
        rows.push_back({album + " (" + std::to_string(1990 + i) + " Remaster)", path, std::to_string(1990 + i),
                        std::to_string(8 + i % 6)});
        fakes::FakeDrDatabase::Page detail{fakes::dr_detail_page({{"Label", "Label " + std::to_string(i)},
                                                                  {"Country", "Japan"},
                                                                  {"Catalog number", "CAT-" + std::to_string(i)},
                                                                  {"Comment", "Mastered by Jane Doe at Studio."}})};
        detail.delay = latency;
        site.detail_page(path, detail);
    }
    site.search(album, rows);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FILE RUNS\n", argv[0]);
        return 2;
    }
    const std::string file = argv[1];
    const int runs = std::max(1, std::atoi(argv[2]));

    fakes::FakeServer services;  // MusicBrainz, AcoustID, Cover Art Archive, Discogs: nothing found
    services.json("GET", "/ws/2/", R"({"releases": [], "release-groups": []})");
    services.json("POST", "/v2/lookup", R"({"status": "ok", "results": []})");
    fakes::FakeServer dr_server;
    fakes::FakeDrDatabase site(dr_server);
    for (const char* name : {"PELLORA_ACOUSTID_URL", "PELLORA_MUSICBRAINZ_URL", "PELLORA_COVERART_URL",
                             "PELLORA_DISCOGS_URL"})
        ::setenv(name, services.url().c_str(), 1);
    ::setenv("PELLORA_DR_DATABASE_URL", dr_server.url().c_str(), 1);
    lookup::init();
    // The request spacing the services ask for is the same in both runs and
    // not what is measured here.
    lookup::set_service_timing(fakes::quick_timing());
    serve_pressings(site, "Blue Hours", std::chrono::milliseconds(0));

    lookup::LookupOptions with;
    with.fingerprint = [](const std::string&) { return lookup::Fingerprint{"FP", 100}; };
    with.measurements.file_pass = [](const std::string& path, std::stop_token) {
        lookup::FileMeasurements measured;
        measured.dr = "12";
        return lookup::ready_file_pass(lookup::audio_info(path), {"FP", 100}, measured);
    };
    lookup::LookupOptions without = with;
    without.measurements.dr_database_search = [](const std::string&, const std::string&, const lookup::ServiceSession&) {
        return std::vector<lookup::PressingEntry>{};
    };

    std::vector<double> t_with, t_without;
    size_t comparisons = 0;
    for (int i = 0; i < runs + 1; ++i) {  // the first round warms up
        auto t0 = Clock::now();
        lookup::lookup(file, without);
        const double a = seconds_since(t0);
        t0 = Clock::now();
        comparisons = lookup::lookup(file, with).dr_comparisons.size();
        const double b = seconds_since(t0);
        if (i > 0) t_without.push_back(a), t_with.push_back(b);
    }
    std::printf("lookup_without=%.3f lookup_with=%.3f comparisons=%zu\n", median(t_without), median(t_with),
                comparisons);

    // The two steps alone, one after the other as a lookup with instant
    // measurements would run them.
    std::vector<double> t_steps;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        lookup::dr_database_enrich(lookup::dr_database_search("Artist", "Blue Hours").value);
        t_steps.push_back(seconds_since(t0));
    }
    std::printf("steps_alone=%.3f\n", median(t_steps));

    const auto latency = std::chrono::milliseconds(100);
    serve_pressings(site, "Blue Hours", latency);
    const auto rows = lookup::dr_database_search("Artist", "Blue Hours").value;
    site.reset_counts();
    const auto t0 = Clock::now();
    const auto enriched = lookup::dr_database_enrich(rows).value;
    std::printf("enrich_latency_ms=%lld enrich=%.3f most_at_once=%d enriched=%zu\n",
                static_cast<long long>(latency.count()), seconds_since(t0), site.most_details_at_once(),
                enriched.size());
    return 0;
}
