// The lookup's Discogs steps: the refinement of the identified pressing, its
// confidence points, and the Discogs cover where the embedded or Cover Art
// Archive one is less trustworthy.
#include <array>
#include <string_view>

#include "lookup/services/discogs/discogs_api.h"
#include "lookup/services/discogs/discogs_client.h"
#include "lookup/services/service_session.h"
#include "lookup/pipeline/discogs_refine.h"
#include "lookup/pipeline/lookup_state.h"
#include "lookup/services/settings.h"
#include "common/text.h"

namespace lookup {

namespace {

// Japanese catalogue prefixes: the Discogs picture of such a pressing shows
// its own obi and sleeve, so it replaces even an embedded cover.
constexpr std::array<std::string_view, 25> kJapanesePrefixes{
    "UICY", "UCCO", "SICP", "TOCP", "TYCP", "TYCJ", "WPCR", "WPZR", "WPJR", "ESSG", "ESSD", "ESSB", "ESSE",
    "ESSO", "VICJ", "VICG", "VICP", "BVCJ", "BVCP", "COCB", "COCQ", "MHCL", "MHCP", "SRGS", "SRGL"};

bool japanese_catalogue(const std::optional<std::string>& catno) {
    const std::string upper = common::text::upper_ascii(catno.value_or(""));
    for (auto prefix : kJapanesePrefixes)
        if (common::text::starts_with(upper, prefix)) return true;
    return false;
}

}  // namespace

// Whether the user gave Discogs credentials: only then is a Discogs that
// cannot be reached worth a note (without them it is not expected to answer).
bool discogs_expected() { return discogs_headers().count("Authorization") > 0; }

void refine_pressing(LookupState& s) {
    auto& r = s.record;
    DiscogsRecord refined = discogs_record(r);
    std::optional<ServiceFailure> failure = discogs_refine(refined, s.tags, s.naming_path(), s.services);
    const bool matched = refined._discogs_matched.value_or(false);
    const std::string discogs_id = refined._discogs_id.value_or("");
    if (matched) {
        s.confidence += 15;
        if (filled(r.catno)) s.confidence += 15;
    }
    if (!discogs_id.empty() && (japanese_catalogue(r.catno) || !s.embedded_cover)) {
        auto cover = discogs_cover_bytes(discogs_id, s.services);
        if (!failure) failure = cover.failure;
        if (!cover.value.empty()) r.cover = std::move(cover.value);
    }
    if (!failure) return;
    // A reply that cannot be read is worth a note in any case; a Discogs
    // that cannot be reached only when the user gave credentials (without
    // them it is not expected to answer).
    if (failure->kind == FailureKind::unreadable || discogs_expected()) add_note(r, failure->note);
}

}  // namespace lookup
