// The CSV export: one row per track with its album's columns (an album
// without tracks, a folder that could not be read, gets one row of its own).
#include "collection/collection.h"
#include "common/csv_cell.h"
#include "common/text.h"

namespace collection {

namespace {

// An absent figure gives an empty cell, which keeps "not measured" apart from a real 0.0.
std::string number(const std::optional<double>& v) { return v ? common::text::format_number("%.1f", *v) : std::string(); }
std::string number(const std::optional<int>& v) { return v ? std::to_string(*v) : std::string(); }
std::string text(const std::optional<std::string>& v) { return v.value_or(""); }

// The separator goes in only once `out` has text, so there is none at the start: two flags give
// "lossy error".
std::string join(const std::vector<std::string>& parts, const char* sep) {
    std::string out;
    for (const auto& p : parts) out += (out.empty() ? "" : sep) + p;
    return out;
}

// Callers pass raw text: each cell, the header's too, goes through common::csv::field here. Rows
// end in CRLF, as is usual for CSV.
void row(std::ostream& out, const std::vector<std::string>& cells) {
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) line += (i ? "," : "") + common::csv::field(cells[i]);
    out << line << "\r\n";
}

}  // namespace

// The header names 24 columns: 14 for the album, then 10 for the track. Both kinds of row below
// must keep that count and order, so a new column has to be added in all of them.
void write_csv(std::ostream& out, const std::vector<AlbumRow>& albums) {
    row(out, {"folder", "artist", "album", "year", "format", "album_dr", "album_lufs", "album_true_peak", "verdict",
              "verdict_text", "flags", "reviewed", "review_note", "better_pressing", "path", "title", "dr", "peak_db",
              "rms_db", "lufs", "lra", "true_peak", "track_verdict", "error"});
    for (const AlbumRow& a : albums) {
        std::string better;
        // Reads like "Label X1 (1985) DR14".
        if (a.better_pressing)
            better = text(a.better_pressing->label) + " " + text(a.better_pressing->catno) + " (" +
                     text(a.better_pressing->year) + ") DR" + text(a.better_pressing->dr);
        const std::vector<std::string> album_cells{a.folder, text(a.artist), text(a.album), text(a.year), a.format,
                                                   number(a.album_dr), number(a.lufs), number(a.true_peak), a.verdict,
                                                   a.verdict_text, join(a.flags, " "), a.reviewed ? "sí" : "no",
                                                   a.review_note, better};
        if (a.tracks.empty()) {
            auto cells = album_cells;
            // Nine empty track cells, then the folder's error in the last column, so that the row
            // stays aligned with the header.
            cells.insert(cells.end(), {"", "", "", "", "", "", "", "", "", text(a.folder_error)});
            row(out, cells);
            continue;
        }
        for (const TrackRow& t : a.tracks) {
            auto cells = album_cells;
            // The order decides: a failed track has no verdict, a lossy format is "lossy" whatever
            // its provenance says, and "unknown" is left for a lossless track without provenance.
            const std::string verdict = t.error ? "" : t.lossy ? "lossy" : t.provenance ? t.provenance->verdict : "unknown";
            cells.insert(cells.end(), {t.path, text(t.title), number(t.dr), number(t.peak_db), number(t.rms_db),
                                       number(t.lufs), number(t.lra), number(t.true_peak), verdict, text(t.error)});
            row(out, cells);
        }
    }
    // Pushes out what is buffered, so that a failed write shows in the stream's state when this
    // returns.
    out.flush();
}

}  // namespace collection
