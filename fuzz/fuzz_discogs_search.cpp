// The Discogs database search reply: the results the refinement scores and
// picks from, for a CD file and a DSD file (whose search also looks for the
// SACD pressing). Every release request gets a 404, so only the search
// reply is read.
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/discogs/discogs_client.h"
#include "lookup/pipeline/discogs_refine.h"
#include "lookup/services/discogs/discogs_search.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_with([](const auto& r) { return url_starts(r, lookup::discogs_url() + "/database/search"); },
                as_text(data, size));
    lookup::set_discogs_wait([](std::chrono::milliseconds) {});
    for (const char* ext : {".flac", ".dsf"}) {
        // Replies are cached by address: each input starts afresh.
        lookup::clear_discogs_cache();
        auto s = state_for(ext);
        s.record.artist = "Artist";
        s.record.album = "Artist - Blue Hours: Deluxe";
        s.record.country = "JP";
        s.record.year = "1999";
        lookup::TagRecord tags;
        tags.catalog = "UICY-1234";
        tags.barcode = "4988031000000";
        auto record = lookup::discogs_record(s.record);
        // A reply that is not JSON ends the refinement by design, as a failure.
        (void)lookup::discogs_refine(record, tags, s.record.path);
    }
    lookup::clear_discogs_cache();
    (void)lookup::search_sacd_pressing("Artist", "Artist - Blue Hours: Deluxe");
    return 0;
}
