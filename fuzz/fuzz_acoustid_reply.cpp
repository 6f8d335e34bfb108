// The AcoustID lookup reply: the best result's recordings, then the title,
// artists and releases the identification takes from the first one.
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/musicbrainz/acoustid.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_with([](const auto& r) { return url_is(r, lookup::acoustid_url()); }, as_text(data, size));
    for (const char* ext : {".flac", ".dsf"}) {
        auto s = state_for(ext);
        lookup::identify_release(s, options());
    }
    return 0;
}
