// The MusicBrainz release search replies: by barcode, by catalogue number
// and label, and the SACD search of DSD files, each list scored against the
// tags.
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/musicbrainz/musicbrainz.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_with([](const auto& r) { return url_is(r, lookup::mb_url() + "/release") && has_query(r, "query"); },
                as_text(data, size));
    auto by_barcode = state_for(".flac");
    by_barcode.tags.barcode = "4988031000000";
    lookup::identify_release(by_barcode, options());

    auto by_catno = state_for(".flac");
    by_catno.tags.catalog = "UICY-1234";
    by_catno.tags.label = "Universal";
    lookup::identify_release(by_catno, options());

    auto sacd = state_for(".dsf");
    sacd.record.artist = "Artist";
    sacd.record.album = "Blue Hours";
    lookup::identify_release(sacd, options());
    return 0;
}
