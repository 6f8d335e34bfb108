// One alternative release made ready for the window: its MusicBrainz
// details and a cover, the Discogs refinement, the medium a DSD file forces
// and a confidence figure of its own.
#include "lookup/pipeline/resolve_release.h"

#include <algorithm>
#include <filesystem>
#include <vector>

#include "lookup/services/musicbrainz/cover_art.h"
#include "lookup/pipeline/discogs_refine.h"
#include "lookup/services/discogs/discogs_search.h"
#include "lookup/services/json_read.h"
#include "lookup/services/musicbrainz/musicbrainz.h"
#include "common/paths.h"
#include "common/text.h"

namespace lookup {

namespace {

// The MusicBrainz details and the cover. A release that cannot be read
// leaves the alternative as it is, without the fallback cover.
void read_details(AlternativeRelease& alt, const std::string& path, const Bytes& fallback_cover,
                  const ServiceSession& session) {
    const auto found = mb_release(alt.release_id, session);
    if (found.failed()) return;
    const nlohmann::json& release = found.value;
    alt.album = text_or_empty(jsonread::text(release, "title"));
    alt.year = text_or_empty(common::text::first_chars(jsonread::text(release, "date"), 4));
    if (const auto& labels = jsonread::list(release, "label-info"); !labels.empty()) {
        alt.label = text_or_empty(jsonread::text(jsonread::member(labels[0], "label"), "name"));
        alt.catno = text_or_empty(jsonread::text(labels[0], "catalog-number"));
    }
    std::string country = jsonread::text(release, "country");
    if (const auto& events = jsonread::list(release, "release-events"); country.empty() && !events.empty())
        country = jsonread::text(jsonread::member(events[0], "area"), "name");
    alt.country = text_or_empty(country);
    if (!jsonread::list(release, "media").empty()) alt.media = text_or_empty(release_media(release));

    Bytes cover = read_embedded_cover(path);
    if (cover.empty()) cover = cover_bytes(alt.release_id, session).value;
    const std::string group = jsonread::text(jsonread::member(release, "release-group"), "id");
    if (cover.empty() && !group.empty()) cover = cover_bytes_group(group, session).value;
    if (cover.empty()) cover = fallback_cover;
    if (!cover.empty()) alt.cover = std::move(cover);
}

}  // namespace

AlternativeRelease resolve_release(const std::string& release_id, const std::string& path,
                                   const std::optional<TagRecord>& tags, const Bytes& fallback_cover,
                                   std::stop_token stop) {
    const ServiceSession session(stop);
    const std::string ext = common::extension_lower(path);
    const TagRecord file_tags = tags ? *tags : read_tags(path);
    AlternativeRelease alt;
    alt.release_id = release_id;

    // The record has no place for reasons: a release MusicBrainz cannot give
    // is shown with its identifier alone, and a Discogs reply that cannot be
    // read keeps what was refined before it.
    read_details(alt, path, fallback_cover, session);
    DiscogsRecord refined = discogs_record(alt);
    discogs_refine(refined, file_tags, path, session);
    if (is_dsd_extension(ext) && alt.media != "SACD" && alt.media != "SHM-SACD") alt.media = "SACD";

    int confidence = 25;
    if (filled(alt.album)) confidence += 10;
    if (filled(alt.year)) confidence += 5;
    if (filled(alt.label)) confidence += 5;
    if (filled(alt.country)) confidence += 5;
    if (filled(alt.catno)) confidence += 15;
    if (refined._discogs_matched.value_or(false)) {
        confidence += 15;
        if (filled(alt.catno)) confidence += 10;
    }
    alt.confidence = std::min(confidence, 90);
    return alt;
}

nlohmann::ordered_json to_json(const AlternativeRelease& r) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["release_id"] = r.release_id;
    j["album"] = value_or_null(r.album);
    j["year"] = value_or_null(r.year);
    j["label"] = value_or_null(r.label);
    j["country"] = value_or_null(r.country);
    j["media"] = value_or_null(r.media);
    j["catno"] = value_or_null(r.catno);
    j["cover"] = bytes_or_null(r.cover);
    j["confidence"] = r.confidence;
    return j;
}

}  // namespace lookup
