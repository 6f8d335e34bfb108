#include "lookup/resolve_release.h"

namespace lookup {

// Placeholder until the MusicBrainz details and the Discogs refinement join:
// the record names the release and nothing else.
AlternativeRelease resolve_release(const std::string& release_id, const std::string& /*path*/,
                                   const std::optional<TagRecord>& /*tags*/, const Bytes& /*fallback_cover*/) {
    AlternativeRelease release;
    release.release_id = release_id;
    return release;
}

nlohmann::ordered_json to_json(const AlternativeRelease& r) {
    const auto text = [](const std::optional<std::string>& v) {
        return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
    };
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["release_id"] = r.release_id;
    j["album"] = text(r.album);
    j["year"] = text(r.year);
    j["label"] = text(r.label);
    j["country"] = text(r.country);
    j["media"] = text(r.media);
    j["catno"] = text(r.catno);
    j["cover"] = r.cover ? nlohmann::ordered_json(base64_encode(*r.cover)) : nlohmann::ordered_json(nullptr);
    j["confidence"] = r.confidence;
    return j;
}

}  // namespace lookup
