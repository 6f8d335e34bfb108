/*
 * Turns tags and folder name into a Discogs query, picks the best-scoring search result, fetches
 * that release and copies its fields over the caller's record. The record is a set of references,
 * so each assignment reaches the caller at once and later steps see what earlier ones wrote.
 * Scoring therefore has to run before country and year are overwritten. What the folder name says
 * about the country is applied last in each outcome and wins over Discogs.
 */
#include "lookup/pipeline/discogs_refine.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

#include "lookup/services/discogs/discogs_api.h"
#include "lookup/services/discogs/discogs_media.h"
#include "lookup/services/discogs/discogs_pressing.h"
#include "lookup/services/discogs/discogs_search.h"
#include "lookup/file/folder_catalog.h"
#include "lookup/services/json_read.h"
#include "common/paths.h"
#include "common/text.h"

namespace lookup {

namespace {

// Countries whose pressings are often unofficial (lower case).
constexpr std::array<std::string_view, 4> kMarkedDownCountries{"taiwan", "russia", "thailand", "malaysia"};

std::string value(const std::optional<std::string>& v) { return v.value_or(""); }

// Whole entries are compared, case included. Entries that are not strings are skipped, because
// get<std::string>() would throw on them.
bool lists(const nlohmann::json& obj, std::string_view key, std::string_view word) {
    for (const auto& v : jsonread::list(obj, key))
        if (v.is_string() && v.get<std::string>() == word) return true;
    return false;
}

// A DSD file is always an SACD, whatever the release says.
void force_sacd(DiscogsRecord& r) {
    // An unset medium also compares unequal to both names, so it becomes SACD too.
    if (r.media != "SACD" && r.media != "SHM-SACD") r.media = "SACD";
}

// `results` must not be empty. On a tie the earlier result stays, and a lone result is taken
// without scoring.
const nlohmann::json& best_candidate(const nlohmann::json& results, const DiscogsRecord& r, const std::string& ext) {
    size_t best = 0;
    int best_score = 0;
    for (size_t i = 0; i < results.size(); ++i) {
        const int score = results.size() == 1 ? 0 : _dc_score(results[i], r, ext);
        // The first score is taken even when negative: with -20 then -5, comparing against the
        // initial 0 would keep the first result instead of the second.
        if (i == 0 || score > best_score) {
            best = i;
            best_score = score;
        }
    }
    return results[best];
}

}  // namespace

DiscogsRecord discogs_record(LookupResult& r) {
    return DiscogsRecord{r.artist, r.album, r.label, r.country, r.year, r.media, r.catno, {}, {}};
}

DiscogsRecord discogs_record(AlternativeRelease& r) {
    // Static because the returned record keeps a reference to it; an ordinary local would be gone
    // by then.
    static const std::optional<std::string> no_artist;
    return DiscogsRecord{no_artist, r.album, r.label, r.country, r.year, r.media, r.catno, {}, {}};
}

// Same country and year give 10 + 5 = 15; an unofficial release with both drops to -5, below a
// plain result that matches nothing.
int _dc_score(const nlohmann::json& result, const DiscogsRecord& r, const std::string& ext) {
    int score = 0;
    if (lists(result, "format", "Unofficial Release")) score -= 20;
    const std::string country = jsonread::text(result, "country");
    if (filled(r.country) && !country.empty()) {
        if (common::text::equal_ignoring_case(*r.country, country)) {
            score += 10;
        } else if (std::find(kMarkedDownCountries.begin(), kMarkedDownCountries.end(), common::text::lower_ascii(country)) !=
                   kMarkedDownCountries.end()) {
            // Reached only when the record has a country and it differs, so a record from one of
            // these countries still earns the 10 points for its own pressings.
            score -= 5;
        }
    }
    const std::string year = jsonread::as_text(jsonread::member(result, "year"));
    // Only the first four characters count, so "1994-05-02" matches "1994".
    if (filled(r.year) && !year.empty() && common::text::first_chars(*r.year, 4) == common::text::first_chars(year, 4)) score += 5;
    if (is_dsd_extension(ext) && lists(result, "format", "SACD")) score += 15;
    return score;
}

std::optional<ServiceFailure> discogs_refine(DiscogsRecord& r, const TagRecord& tags, const std::string& path,
                                             const ServiceSession& session) {
    std::optional<ServiceFailure> first_failure;
    // Keeps the first failure, or the one that ends the refinement (a reply
    // that cannot be read); true for that one.
    auto failed = [&](const std::optional<ServiceFailure>& failure) {
        if (!failure) return false;
        const bool ends = failure->kind == FailureKind::unreadable;
        // An unreadable reply replaces a failure kept earlier, since it is the one that stops the
        // work.
        if (!first_failure || ends) first_failure = failure;
        return ends;
    };
    const std::string ext = common::extension_lower(path);
    const bool dsd = is_dsd_extension(ext);

    DiscogsQuery query;
    query.extension = ext;
    query.catno = value(usable_catno(value(tags.catalog)));
    query.barcode = value(tags.barcode);
    query.label = filled(tags.label) ? *tags.label : value(r.label);
    const FolderCatalog folder = parse_catalog_from_path(path);
    const std::string folder_country = value(folder.country);
    // The folder's catalogue number is a fallback for the tag's, and its label is used only along
    // with it.
    if (query.catno.empty()) {
        query.catno = value(folder.catno);
        if (query.label.empty()) query.label = value(folder.label);
    }
    query.special_format = special_format_of_folder(folder_name(path));
    query.artist = value(r.artist);
    query.album = value(r.album);
    const std::string& special = query.special_format;

    const auto searched = find_discogs_candidates(query, session);
    if (failed(searched.failure)) return first_failure;
    const DiscogsCandidates& found = searched.value;
    if (found.results.empty()) {
        if (dsd) force_sacd(r);
        if (!special.empty() && !filled(r.media)) r.media = special;
        if (!folder_country.empty()) r.country = folder_country;
        if (!query.catno.empty() && !filled(r.catno)) r.catno = query.catno;
        // False means the search gave no match; the early returns further down leave the marker
        // unset.
        r._discogs_matched = false;
        return first_failure;
    }

    const std::string candidate_id = jsonread::as_text(jsonread::member(best_candidate(found.results, r, ext), "id"));
    if (candidate_id.empty()) return first_failure;
    auto fetched = discogs_release(candidate_id, session);
    if (failed(fetched.failure) || fetched.value.is_null()) return first_failure;
    nlohmann::json release = std::move(fetched.value);

    // A DSD file cannot be the CD or LP Discogs found: look for the SACD.
    const std::string first_name = common::text::lower_ascii(jsonread::text(first_format(release), "name"));
    // Needs an artist, so an alternative release never takes this path.
    if (dsd && (first_name == "vinyl" || first_name == "cd") && filled(r.artist) && filled(r.album)) {
        const auto sacd = search_sacd_pressing(*r.artist, *r.album, session);
        if (failed(sacd.failure)) return first_failure;
        if (!sacd.value.empty()) {
            auto sacd_release = discogs_release(jsonread::as_text(jsonread::member(sacd.value[0], "id")), session);
            if (failed(sacd_release.failure)) return first_failure;
            // If the SACD release is null, the one fetched first stays in use.
            if (!sacd_release.value.is_null()) release = std::move(sacd_release.value);
        }
    }

    // No field of the fetched release is copied here: the medium comes from the folder's special
    // format alone.
    if (found.format_fallback) {
        r.media = text_or_empty(special);
        if (!folder_country.empty()) r.country = folder_country;
        r._discogs_matched = false;
        return first_failure;
    }

    if (const auto country = jsonread::text(release, "country"); !country.empty()) r.country = country;

    const auto& entry = chosen_label_entry(release, value(r.label));
    if (!entry.is_null()) {
        if (const auto name = jsonread::text(entry, "name"); !name.empty()) r.label = name;
        if (const auto catno = usable_catno(jsonread::text(entry, "catno"))) r.catno = catno;
    }
    // Runs after the catalogue number is updated, so the prefix is that of the new number, and its
    // label overrides the entry's name.
    if (const auto label = label_of_catalogue_prefix(value(r.catno)); !label.empty()) r.label = label;

    if (const auto medium = medium_of_release(release); !medium.empty()) r.media = medium;
    r.media = text_or_empty(with_mqa_marks(release, value(r.media)));

    if (const auto year = release_year(release); !year.empty()) r.year = year;
    // A special format from the folder refines an unset medium or a plain "CD", but no other
    // medium. The DSD rule follows so that it has the last word.
    if (!special.empty() && (!filled(r.media) || r.media == "CD")) r.media = special;
    if (dsd) force_sacd(r);
    if (!folder_country.empty()) r.country = folder_country;

    r._discogs_matched = true;
    // Read from the release itself, since the SACD search may have replaced the candidate.
    r._discogs_id = text_or_empty(jsonread::as_text(jsonread::member(release, "id")));
    return first_failure;
}

}  // namespace lookup
