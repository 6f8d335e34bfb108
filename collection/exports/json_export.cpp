// JSON Lines: one object per album, its tracks inside. Outside text is kept
// as it is (JSON escapes what it must); bytes that are not UTF-8 become
// U+FFFD, since JSON text cannot carry them.
#include "collection/collection.h"
#include "collection/index/index_store.h"

namespace collection {

namespace {

using json = nlohmann::ordered_json;

// An absent value becomes null instead of a missing key, so every object has the same keys.
template <typename T>
json or_null(const std::optional<T>& v) {
    return v ? json(*v) : json(nullptr);
}

// Picks its fields by hand: one added to TrackRow does not reach the output until it is added
// here. The keys come out in the order they are assigned, since ordered_json keeps it.
json track_json(const TrackRow& t) {
    json j = json::object();
    j["path"] = t.path;
    j["title"] = or_null(t.title);
    j["format"] = t.format;
    j["dr"] = or_null(t.dr);
    j["peak_db"] = or_null(t.peak_db);
    j["rms_db"] = or_null(t.rms_db);
    j["lufs"] = or_null(t.lufs);
    j["lra"] = or_null(t.lra);
    j["true_peak"] = or_null(t.true_peak);
    j["provenance"] = t.provenance ? lookup::to_json(*t.provenance) : json(nullptr);
    j["error"] = or_null(t.error);
    return j;
}

}  // namespace

json album_json(const AlbumRow& a) {
    json j = json::object();
    j["folder"] = a.folder;
    j["artist"] = or_null(a.artist);
    j["album"] = or_null(a.album);
    j["year"] = or_null(a.year);
    j["format"] = a.format;
    j["album_dr"] = or_null(a.album_dr);
    j["lufs"] = or_null(a.lufs);
    j["true_peak"] = or_null(a.true_peak);
    j["verdict"] = a.verdict;
    j["verdict_tracks"] = a.verdict_tracks;
    j["verdict_text"] = a.verdict_text;
    j["evidence"] = a.evidence;
    j["flags"] = a.flags;
    j["reviewed"] = a.reviewed;
    // Null means not reviewed; an empty string means reviewed without a note.
    j["review_note"] = a.reviewed ? json(a.review_note) : json(nullptr);
    // Whatever is not an object, such as the null of an album not identified, is written as null.
    j["release"] = a.release.is_object() ? a.release : json(nullptr);
    // Starts as an array so that an album with no other pressings gives [] and not null; `tracks`
    // below does the same.
    json others = json::array();
    for (const auto& p : a.other_pressings) others.push_back(lookup::to_json(p));
    j["other_pressings"] = std::move(others);
    j["better_pressing"] = a.better_pressing ? lookup::to_json(*a.better_pressing) : json(nullptr);
    j["error"] = or_null(a.folder_error);
    json tracks = json::array();
    for (const TrackRow& t : a.tracks) tracks.push_back(track_json(t));
    j["tracks"] = std::move(tracks);
    return j;
}

// There is no enclosing array, so no albums means no output.
void write_json_lines(std::ostream& out, const std::vector<AlbumRow>& albums) {
    for (const AlbumRow& a : albums) out << json_text(album_json(a)) << '\n';
    out.flush();
}

}  // namespace collection
