// The MusicBrainz release-group search reply (the hit whose title matches
// the album) and the release list of the group found, scored against the tags.
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/musicbrainz/musicbrainz.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_with(
        [](const auto& r) {
            return url_is(r, lookup::mb_url() + "/release-group") ||
                   (url_is(r, lookup::mb_url() + "/release") && has_query(r, "release-group"));
        },
        as_text(data, size));
    for (const char* ext : {".flac", ".dff"}) {
        auto s = state_for(ext);
        s.record.artist = "Artist";
        s.record.album = "Blue Hours";
        s.tags.label = "Universal";
        s.tags.year = "1999";
        lookup::identify_release(s, options());
    }
    return 0;
}
