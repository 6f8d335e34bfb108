// The MusicBrainz recording reply: title, credited artists and the releases
// the identification chooses among (with and without a release already known).
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/musicbrainz/musicbrainz.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_with([](const auto& r) { return url_starts(r, lookup::mb_url() + "/recording/"); },
                as_text(data, size));
    auto fresh = state_for(".flac");
    fresh.record.mbid = "0f6c0b5e-6a7f-4b5e-9a41-000000000001";
    lookup::identify_release(fresh, options());

    auto known = state_for(".dsf");
    known.record.mbid = "0f6c0b5e-6a7f-4b5e-9a41-000000000001";
    known.record.release_id = "b1f1c0d0-0000-4000-8000-000000000002";
    known.record.album = "Blue Hours";
    lookup::identify_release(known, options());
    return 0;
}
