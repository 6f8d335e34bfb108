// Replies of the Cover Art Archive (the body after the redirects): what the
// identification accepts as the cover, for a release, a release group and
// the candidate list.
#include <cstdint>

#include "fuzz/service_harness.h"
#include "lookup/services/musicbrainz/cover_art.h"

using namespace fuzzsupport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    answer_with([](const auto& r) { return url_starts(r, lookup::caa_base() + "/"); }, as_text(data, size));
    (void)lookup::cover_bytes("b1f1c0d0-0000-4000-8000-000000000002");
    (void)lookup::cover_bytes_group("c2f1c0d0-0000-4000-8000-000000000003");
    auto s = state_for(".flac");
    s.record.release_id = "b1f1c0d0-0000-4000-8000-000000000002";
    lookup::identify_release(s, options());
    return 0;
}
