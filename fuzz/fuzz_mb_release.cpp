// The MusicBrainz release reply: label, country, release events, media
// formats and release group of the chosen release, and the same reply read
// for an alternative release.
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/musicbrainz/musicbrainz.h"
#include "lookup/pipeline/resolve_release.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_with([](const auto& r) { return url_starts(r, lookup::mb_url() + "/release/"); },
                as_text(data, size));
    const std::string id = "b1f1c0d0-0000-4000-8000-000000000002";
    auto s = state_for(".flac");
    s.record.release_id = id;
    s.record.mbid = "0f6c0b5e-6a7f-4b5e-9a41-000000000001";
    s.record.title = "Track";
    s.record.artist = "Artist";
    s.record.album = "Blue Hours";
    lookup::identify_release(s, options());

    lookup::TagRecord tags;
    tags.album = "Blue Hours";
    tags.catalog = "UICY-1234";
    (void)lookup::to_json(lookup::resolve_release(id, s.record.path, tags, {}))
        .dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    return 0;
}
