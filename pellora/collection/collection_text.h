// What the "Colección" window writes about albums, tracks and a scan: the
// verdict badges with their tooltips, the pressing columns and the progress
// line. Pure text rules, in the window's number style.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "collection/collection.h"

namespace pellora {

// One small coloured badge: its words and a palette colour.
struct Badge {
    std::string text;
    const char* colour = nullptr;
    // Colours compare by their text: the same colour may come from two
    // copies of one literal.
    bool operator==(const Badge& other) const {
        return text == other.text && std::string_view(colour ? colour : "") == (other.colour ? other.colour : "");
    }
};

// The verdict column of an album: its verdict ("Posible upsampling 3/12"
// when only some tracks have it), then "Errores" or "Carpeta ilegible", then
// "Revisado". A folder that is no longer there shows "Carpeta no
// encontrada" instead of the verdict and its errors: what the index holds
// is from before it went.
std::vector<Badge> album_badges(const collection::AlbumRow& album, bool folder_missing);
// The verdict's evidence, one line per finding, and the review note.
std::string album_tooltip(const collection::AlbumRow& album, bool folder_missing);

// A track's verdict, in the inspector's words; the tooltip explains it.
Badge track_badge(const collection::TrackRow& track);
std::string track_tooltip(const collection::TrackRow& track);
// The track's title tag, else its file name.
std::string track_title(const collection::TrackRow& track);

// "Nordic Tone  ·  NT-001  ·  1999" from an identification; "—" without one.
std::string pressing_text(const nlohmann::ordered_json& release);
// "DR 14  ·  Nordic Tone  ·  NT-001  ·  2011"
std::string better_pressing_text(const lookup::PressingEntry& pressing);

// "2 min 10 s", "45 s", "1 h 5 min"
std::string duration_text(double seconds);
// "120 de 480 archivos  ·  3 de 40 álbumes  ·  quedan 2 min 10 s"
std::string progress_text(const collection::ScanProgress& progress);
// What a finished (or cancelled) scan did, in one line.
std::string scan_summary_text(const collection::ScanSummary& summary);

}  // namespace pellora
