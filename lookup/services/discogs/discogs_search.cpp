/*
 * Runs a chain of Discogs searches from the most specific to the loosest and stops at the first
 * that returns candidates. Each step is handed over as a callable, so a step that is no longer
 * needed sends no request. Artist and album steps go through a shared loop over the album's
 * variants. A failure is kept beside the results, so both can be present in one reply.
 */
#include "lookup/services/discogs/discogs_search.h"

#include "lookup/services/discogs/discogs_api.h"
#include "common/text.h"

namespace lookup {

namespace {

// Keeps the first failure of the searches in `into`; true when the
// searches must end (a reply that cannot be read).
bool note_failure(std::optional<ServiceFailure>& into, const std::optional<ServiceFailure>& failure) {
    if (!failure) return false;
    // Later failures do not overwrite the first. Failures of other kinds return false, which lets
    // the next search still run.
    if (!into) into = failure;
    return failure->kind == FailureKind::unreadable;
}

// Searches each album variant on `format` until one gives results.
ServiceResult<nlohmann::json> first_variant_found(const std::string& artist, const std::vector<std::string>& variants,
                                                  const std::string& format, const ServiceSession& session) {
    ServiceResult<nlohmann::json> found;
    // A search without hits thus returns an empty array instead of a JSON null.
    found.value = nlohmann::json::array();
    for (const auto& album : variants) {
        auto results = discogs_search("", "", "", artist, album, format, session);
        if (note_failure(found.failure, results.failure)) return found;
        if (!results.value.empty()) {
            found.value = std::move(results.value);
            return found;
        }
    }
    return found;
}

// The folder's special format outranks the extension: a ".flac" in an "[SHM-CD]" folder is
// searched as "SHM-CD", not "CD". An empty hint leaves the format out of the search.
std::string format_hint(const DiscogsQuery& q) {
    if (!q.special_format.empty()) return q.special_format;
    if (is_dsd_extension(q.extension)) return "SACD";
    if (q.extension == ".flac") return "CD";
    return {};
}

}  // namespace

bool is_dsd_extension(const std::string& extension) { return extension == ".dsf" || extension == ".dff"; }

std::vector<std::string> album_variants(const std::string& artist, const std::string& album) {
    std::string searched = album;
    if (!artist.empty() && common::text::starts_with(searched, artist)) {
        size_t from = artist.size();
        while (from < searched.size() && (searched[from] == ' ' || searched[from] == '\t' || searched[from] == '-'))
            ++from;
        searched = common::text::trim(searched.substr(from));
    }
    // The full text comes first and the part after the colon is only a second try. Artist "Miles
    // Davis" with album "Miles Davis - Live: Paris" gives "Live: Paris", then "Paris".
    std::vector<std::string> variants{searched};
    if (const auto colon = searched.find(':'); colon != std::string::npos)
        variants.push_back(common::text::trim(searched.substr(colon + 1)));
    return variants;
}

ServiceResult<DiscogsCandidates> find_discogs_candidates(const DiscogsQuery& q, const ServiceSession& session) {
    ServiceResult<DiscogsCandidates> found;
    auto& results = found.value.results;
    // Runs one search while nothing is found and no reply was unreadable.
    bool ended = false;
    auto search = [&](auto run) {
        if (ended || !results.empty()) return;
        auto one = run();
        ended = note_failure(found.failure, one.failure);
        results = std::move(one.value);
    };
    if (!q.catno.empty()) {
        search([&] { return discogs_search(q.catno, "", q.label, "", "", "", session); });
        // The label may be spelled differently at Discogs, so the number is tried again alone.
        if (!q.label.empty()) search([&] { return discogs_search(q.catno, "", "", "", "", "", session); });
    }
    if (!q.barcode.empty()) search([&] { return discogs_search("", q.barcode, "", "", "", "", session); });
    if (!q.artist.empty() && !q.album.empty()) {
        const auto variants = album_variants(q.artist, q.album);
        search([&] { return first_variant_found(q.artist, variants, format_hint(q), session); });
        // A DSD file gets a second round without any format, for releases that the hinted format
        // did not match.
        if (is_dsd_extension(q.extension))
            search([&] { return first_variant_found(q.artist, variants, "", session); });
        // The empty test matters for the flag below: without it, results of an earlier step would
        // be marked as a format fallback although the "CD" search was skipped.
        if (!q.special_format.empty() && !ended && results.empty()) {
            search([&] { return first_variant_found(q.artist, variants, "CD", session); });
            found.value.format_fallback = !results.empty();
        }
    }
    return found;
}

ServiceResult<nlohmann::json> search_sacd_pressing(const std::string& artist, const std::string& album,
                                                   const ServiceSession& session) {
    // Uses the same variants as the main chain but has no fallback to another format.
    return first_variant_found(artist, album_variants(artist, album), "SACD", session);
}

}  // namespace lookup
