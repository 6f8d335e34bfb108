#include "lookup/services/discogs/discogs_search.h"

#include "lookup/services/discogs/discogs_api.h"
#include "common/text.h"

namespace lookup {

namespace {

// Searches each album variant on `format` until one gives results.
nlohmann::json first_variant_found(const std::string& artist, const std::vector<std::string>& variants,
                                   const std::string& format) {
    for (const auto& album : variants) {
        auto results = discogs_search("", "", "", artist, album, format);
        if (!results.empty()) return results;
    }
    return nlohmann::json::array();
}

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
    std::vector<std::string> variants{searched};
    if (const auto colon = searched.find(':'); colon != std::string::npos)
        variants.push_back(common::text::trim(searched.substr(colon + 1)));
    return variants;
}

DiscogsCandidates find_discogs_candidates(const DiscogsQuery& q) {
    DiscogsCandidates found;
    auto& results = found.results;
    if (!q.catno.empty()) {
        results = discogs_search(q.catno, "", q.label, "", "", "");
        if (results.empty() && !q.label.empty()) results = discogs_search(q.catno, "", "", "", "", "");
    }
    if (results.empty() && !q.barcode.empty()) results = discogs_search("", q.barcode, "", "", "", "");
    if (results.empty() && !q.artist.empty() && !q.album.empty()) {
        const auto variants = album_variants(q.artist, q.album);
        results = first_variant_found(q.artist, variants, format_hint(q));
        if (results.empty() && is_dsd_extension(q.extension)) results = first_variant_found(q.artist, variants, "");
        if (results.empty() && !q.special_format.empty()) {
            results = first_variant_found(q.artist, variants, "CD");
            found.format_fallback = !results.empty();
        }
    }
    return found;
}

nlohmann::json search_sacd_pressing(const std::string& artist, const std::string& album) {
    return first_variant_found(artist, album_variants(artist, album), "SACD");
}

}  // namespace lookup
