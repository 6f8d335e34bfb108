// The Discogs release reply: country, labels and catalogue numbers, formats
// (and their MQA marks), year and images of the release the refinement
// chose. The search always finds release 1234; its reply is the input.
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/discogs/discogs_api.h"
#include "lookup/services/discogs/discogs_client.h"
#include "lookup/pipeline/discogs_refine.h"

using namespace fuzzsupport;

namespace {

const char* const kSearchReply = R"({"results":[{"id":1234,"country":"Japan","year":"1999","format":["SACD","CD"]}]})";

// The search finds release 1234, the release's reply is `body`; the images
// the reply names get a 404.
void answer_release(std::string body) {
    answer_routes({{[](const auto& r) { return url_starts(r, lookup::discogs_url() + "/database/search"); },
                    kSearchReply},
                   {[](const auto& r) { return url_starts(r, lookup::discogs_url() + "/releases/"); },
                    std::move(body)}});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_release(as_text(data, size));
    lookup::set_discogs_wait([](std::chrono::milliseconds) {});
    for (const char* ext : {".flac", ".dsf"}) {
        lookup::clear_discogs_cache();  // replies are cached by address
        auto s = state_for(ext);
        s.record.artist = "Artist";
        s.record.album = "Blue Hours";
        s.record.label = "Universal";
        lookup::TagRecord tags;
        tags.catalog = "UICY-1234";
        auto record = lookup::discogs_record(s.record);
        // A reply that is not JSON ends the refinement by design, as a failure.
        (void)lookup::discogs_refine(record, tags, s.record.path);
    }
    lookup::clear_discogs_cache();
    (void)lookup::discogs_cover_bytes("1234");
    return 0;
}
