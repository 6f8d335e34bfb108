// The collection: a whole music library measured into one index, and the
// albums that deserve attention. This header is all that the command line
// and the window use; the engine's parts live in the folders beside it.
//
//   walk/      the folders walked, the files grouped into albums
//   measure/   one file measured (one decode), an album's figures
//   identify/  one album identified, its other pressings
//   verdict/   flags, the worst verdict, what deserves attention
//   index/     the SQLite index: files, albums, reviews, the lock
//   scan/      the scan: what changed, the worker pool, the commits
//   exports/   JSON Lines, CSV, the HTML page, the terminal report
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lookup/provenance/provenance.h"
#include "lookup/record/lookup_result.h"

namespace collection {

// ---- what the index holds ---------------------------------------------------

// One audio file as measured. A file that could not be measured has its
// `error` and nothing else but its path and album.
struct TrackRow {
    std::string path;
    std::optional<int> dr;
    std::optional<double> peak_db;
    std::optional<double> rms_db;
    std::optional<double> lufs;
    std::optional<double> lra;
    std::optional<double> true_peak;
    std::optional<lookup::Provenance> provenance;  // none for lossy formats
    std::optional<std::string> error;              // why it could not be measured (Spanish)
    // What the file says.
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> year;
    std::optional<std::string> track_num;
    std::optional<std::string> codec;
    std::optional<long long> sample_rate;  // Hz as decoded (DSD: its PCM rate / 8 as declared)
    std::optional<long long> bit_depth;
    std::optional<long long> channels;
    std::optional<double> duration;  // seconds
    std::string format;              // "FLAC 24/96", "DSF DSD64", "MP3"
    bool lossy = false;              // a lossy format (MP3, AAC, Vorbis, Opus...)
    // The gating blocks behind `lufs`, serialised (lookup::LoudnessBlocks),
    // from which the album's loudness is computed without decoding again.
    std::optional<std::string> loudness_blocks;
};

// One album: a folder (with its disc subfolders) or a folder that could not
// be read (then `folder_error` and nothing measured).
struct AlbumRow {
    std::int64_t id = 0;
    std::string folder;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> year;
    std::string format;  // "FLAC 24/96", "MP3", "DSF DSD64", "varios"
    std::optional<int> album_dr;
    std::optional<double> lufs;       // over all tracks, gated as one programme
    std::optional<double> true_peak;  // the highest of its tracks
    // The worst provenance verdict among its tracks ("lossy", "upsampled",
    // "padded", "genuine", "unknown") and how many tracks have it.
    std::string verdict = "unknown";
    int verdict_tracks = 0;
    int track_count = 0;
    int error_count = 0;  // tracks that could not be measured
    // "3 de 12 pistas: posible upsampling"; empty for a clean album.
    std::string verdict_text;
    // Why: one line per kind of finding, from the tracks' evidence.
    std::vector<std::string> evidence;
    // Drawn from "upsampled", "padded", "lossy", "better_pressing", "error".
    std::vector<std::string> flags;
    bool reviewed = false;
    std::string review_note;
    std::optional<std::string> folder_error;
    // The identification (release, label, catalogue number...) or null.
    nlohmann::ordered_json release;
    std::vector<lookup::PressingEntry> other_pressings;
    // The other pressing with an album DR at least 2 above this one's.
    std::optional<lookup::PressingEntry> better_pressing;
    // Higher is worse; the attention list is sorted by it.
    int severity = 0;
    std::vector<TrackRow> tracks;  // filled only when asked for

    // Flagged and not reviewed.
    bool needs_attention() const { return !reviewed && !flags.empty(); }
    bool has_flag(const std::string& flag) const;
};

// ---- queries ------------------------------------------------------------------

enum class AlbumFilter { all, suspicious, better_pressing, errors, reviewed };

struct AlbumQuery {
    AlbumFilter filter = AlbumFilter::all;
    std::optional<int> dr_below{};  // album DR lower than this
    std::string search{};           // in artist, album or folder, any case (ASCII)
    bool with_tracks = false;
};

// ---- the index ----------------------------------------------------------------

// Why the index could not be used: its kind and a Spanish message.
class IndexError : public std::runtime_error {
public:
    enum class Kind { busy, damaged, newer, io };
    IndexError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// $XDG_DATA_HOME/pellora/collection.sqlite, else ~/.local/share/pellora/…
std::filesystem::path default_index_path();

// Whether a scan holds the index at `path` now.
bool index_busy(const std::filesystem::path& path);

class IndexReader {
public:
    // Opens the index read-only (a scan may run beside it; what it has
    // committed shows at the next query). Throws IndexError (damaged,
    // newer, io; a missing file is io).
    explicit IndexReader(const std::filesystem::path& path);
    ~IndexReader();
    IndexReader(IndexReader&&) noexcept;
    IndexReader& operator=(IndexReader&&) noexcept;

    // Worst first.
    std::vector<AlbumRow> albums(const AlbumQuery& query = {}) const;
    std::vector<TrackRow> tracks(std::int64_t album_id) const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

// Marks the album of `folder` reviewed with a note, or removes the mark.
// These write: they wait for no scan, and throw IndexError(busy) while one
// holds the index. False when the index knows no such album.
bool mark_reviewed(const std::filesystem::path& index, const std::string& folder, const std::string& note);
bool unmark_reviewed(const std::filesystem::path& index, const std::string& folder);

// ---- the scan -----------------------------------------------------------------

struct ScanProgress {
    long long files_done = 0;   // measured, found unchanged or failed
    long long files_total = 0;  // found by the walk (known once it ended)
    long long albums_done = 0;
    long long albums_total = 0;
    double seconds = 0;                    // since the scan started
    std::optional<double> seconds_left;    // once a rate is known
    double files_per_second = 0;           // of files actually decoded
};

// A message for the user about one path (Spanish); not every one is an error.
struct ScanProblem {
    std::string path;
    std::string message;
    bool error = false;  // counts for the exit status
};

struct ScanSummary {
    long long files_measured = 0;
    long long files_unchanged = 0;
    long long files_moved = 0;
    long long files_removed = 0;
    long long files_failed = 0;
    long long albums = 0;
    std::vector<ScanProblem> problems;
    bool stopped = false;  // the stop token ended the scan early
};

struct ScanOptions {
    std::vector<std::string> folders;
    std::filesystem::path index = default_index_path();
    int jobs = 0;            // workers; 0: the number of cores
    bool offline = false;    // no web service at all
    bool rescan = false;     // measure every file again
    bool refresh_online = false;  // ask the services again for known albums
    std::stop_token stop;    // ends the scan within about a second, keeping what finished
    // Both are called on the scan's own thread (the caller of scan()),
    // never two at once; keep them short. Progress comes at most about ten
    // times a second; an album once all its files are done (and again when
    // its identification arrives later).
    std::function<void(const ScanProgress&)> on_progress;
    std::function<void(const AlbumRow&)> on_album;
};

// Walks, measures and identifies; commits every finished file at once.
// Throws IndexError when the index is busy, damaged, newer or cannot be
// written (nothing touched then); everything about single files and folders
// is in the summary's problems.
ScanSummary scan(const ScanOptions& options);

// ---- exports ------------------------------------------------------------------

// One JSON object per album (tracks included), one per line.
nlohmann::ordered_json album_json(const AlbumRow& album);
void write_json_lines(std::ostream& out, const std::vector<AlbumRow>& albums);
// One row per track with its album's columns; cells a spreadsheet would run
// as a formula are neutralised.
void write_csv(std::ostream& out, const std::vector<AlbumRow>& albums);
// One self-contained page: a sortable, filterable triage table, worst first.
void write_html(std::ostream& out, const std::vector<AlbumRow>& albums);

// The summary line in Spanish: "2.013 álbumes, 41 sospechosos, 17 con una
// edición mejor conocida, 3 errores".
std::string summary_line(const std::vector<AlbumRow>& albums);

// An album's verdict as the flags see it.
bool is_suspicious(const AlbumRow& album);

}  // namespace collection
