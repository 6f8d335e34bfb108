/*
 * Keeps the collection in one SQLite database: a files row per track and an albums row per folder,
 * joined by album_folder = folder. An index is checked first; only then does IndexStore set it up,
 * upgrade an older schema and create what is missing. A change to a track marks its album dirty in
 * the same transaction, and put_album writes new figures and clears the mark. Rows become structs
 * by column position, so the column lists and the row readers must change together. Review marks
 * take the same lock as a scan, so the two cannot write at once.
 */
#include "collection/index/index_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "collection/measure/analysis_version.h"
#include "common/paths.h"

namespace collection {

namespace {

using json = nlohmann::ordered_json;

constexpr std::int64_t kApplicationId = 0x50454c43;  // "PELC"

// Runs at every opening, and IF NOT EXISTS leaves an existing table as it is. A new column
// therefore needs a step in upgrade_schema and a higher kSchemaVersion besides its line here. The
// defaults on the NOT NULL columns of albums let put_identification insert a row from four columns
// only.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS files(
  path TEXT PRIMARY KEY,
  album_folder TEXT NOT NULL,
  size INTEGER NOT NULL,
  mtime_ns INTEGER NOT NULL,
  content_hash TEXT,
  analysis_version INTEGER NOT NULL,
  dr INTEGER, peak_db REAL, rms_db REAL, lufs REAL, lra REAL, true_peak REAL,
  provenance TEXT,
  error TEXT,
  title TEXT, artist TEXT, album TEXT, year TEXT, track_num TEXT,
  codec TEXT, sample_rate INTEGER, bit_depth INTEGER, channels INTEGER, duration REAL,
  format TEXT NOT NULL DEFAULT '',
  lossy INTEGER NOT NULL DEFAULT 0,
  loudness_blocks BLOB);
CREATE INDEX IF NOT EXISTS files_album ON files(album_folder);
CREATE INDEX IF NOT EXISTS files_hash ON files(content_hash);
CREATE TABLE IF NOT EXISTS albums(
  id INTEGER PRIMARY KEY,
  folder TEXT NOT NULL UNIQUE,
  artist TEXT, album TEXT, year TEXT,
  format TEXT NOT NULL DEFAULT '',
  album_dr INTEGER, lufs REAL, true_peak REAL,
  verdict TEXT NOT NULL DEFAULT 'unknown',
  verdict_tracks INTEGER NOT NULL DEFAULT 0,
  track_count INTEGER NOT NULL DEFAULT 0,
  error_count INTEGER NOT NULL DEFAULT 0,
  verdict_text TEXT NOT NULL DEFAULT '',
  evidence TEXT NOT NULL DEFAULT '[]',
  flags TEXT NOT NULL DEFAULT '[]',
  severity INTEGER NOT NULL DEFAULT 0,
  suspicious INTEGER NOT NULL DEFAULT 0,
  better INTEGER NOT NULL DEFAULT 0,
  has_error INTEGER NOT NULL DEFAULT 0,
  folder_error TEXT,
  better_pressing TEXT,
  release TEXT,
  other_pressings TEXT NOT NULL DEFAULT '[]',
  identified INTEGER NOT NULL DEFAULT 0,
  reviewed INTEGER NOT NULL DEFAULT 0,
  review_note TEXT NOT NULL DEFAULT '',
  dirty INTEGER NOT NULL DEFAULT 0);
CREATE INDEX IF NOT EXISTS albums_order ON albums(severity DESC, album_dr, folder);
)";

// track_of reads these by position, 0 to 20, and query_tracks appends the loudness blocks as
// column 21. A name added in the middle shifts the positions of those after it.
const char* const kTrackColumns =
    "path, dr, peak_db, rms_db, lufs, lra, true_peak, provenance, error, title, artist, album, year, track_num, "
    "codec, sample_rate, bit_depth, channels, duration, format, lossy";

// Positions 0 to 22 for album_of. The suspicious, better and has_error columns are absent because
// they serve the filters in query_albums; dirty and identified are read by IndexStore::albums().
const char* const kAlbumColumns =
    "id, folder, artist, album, year, format, album_dr, lufs, true_peak, verdict, verdict_tracks, track_count, "
    "error_count, verdict_text, evidence, flags, severity, folder_error, better_pressing, release, other_pressings, "
    "reviewed, review_note";

// NULL and text that is not valid JSON both give the fallback: the false argument makes parse
// return a discarded value instead of throwing. One spoiled cell thus costs its own field and not
// the whole read.
json parse_or(const std::optional<std::string>& text, json fallback) {
    if (!text) return fallback;
    json j = json::parse(*text, nullptr, false);
    return j.is_discarded() ? fallback : j;
}

// A member that is absent, null or of another type counts as unknown: a year stored as the number
// 1999 gives nullopt, and only the string "1999" gives text.
std::optional<std::string> opt_member(const json& j, const char* key) {
    const auto it = j.find(key);
    if (it == j.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

lookup::PressingEntry pressing_of(const json& j) {
    lookup::PressingEntry e;
    e.album = opt_member(j, "album");
    e.year = opt_member(j, "year");
    e.dr = opt_member(j, "dr");
    e.dr_min = opt_member(j, "dr_min");
    e.dr_max = opt_member(j, "dr_max");
    e.source = opt_member(j, "source");
    e.url = opt_member(j, "url");
    e.label = opt_member(j, "label");
    e.country = opt_member(j, "country");
    e.catno = opt_member(j, "catno");
    e.engineer = opt_member(j, "engineer");
    return e;
}

// Rebuilds what put_track stored as JSON. NULL, unreadable text and anything but an object mean no
// provenance, while an object that lacks members gets zeros and "unknown" for them.
std::optional<lookup::Provenance> provenance_of(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const json j = parse_or(text, nullptr);
    if (!j.is_object()) return std::nullopt;
    lookup::Provenance p;
    p.container_bits = j.value("container_bits", 0);
    p.effective_bits = j.value("effective_bits", 0);
    p.bandwidth_hz = j.value("bandwidth_hz", 0);
    if (j.contains("upsampled_from_hz") && j["upsampled_from_hz"].is_number()) p.upsampled_from_hz = j["upsampled_from_hz"].get<int>();
    if (j.contains("lossy_cutoff_hz") && j["lossy_cutoff_hz"].is_number()) p.lossy_cutoff_hz = j["lossy_cutoff_hz"].get<int>();
    p.verdict = j.value("verdict", std::string("unknown"));
    p.confidence = j.value("confidence", 0);
    if (const auto it = j.find("evidence"); it != j.end() && it->is_array())
        for (const json& e : *it) {
            if (!e.is_object()) continue;
            lookup::Evidence found;
            found.rule = opt_member(e, "rule").value_or("");
            if (e.contains("value") && e["value"].is_number()) found.value = e["value"].get<double>();
            if (e.contains("threshold") && e["threshold"].is_number()) found.threshold = e["threshold"].get<double>();
            found.text = opt_member(e, "text").value_or("");
            p.evidence.push_back(std::move(found));
        }
    // Stored before the provenance carried its version: the first one.
    const auto version = j.find("analysis_version");
    p.analysis_version = version != j.end() && version->is_number_integer() ? version->get<int>() : 1;
    return p;
}

TrackRow track_of(const sql::Stmt& s) {
    TrackRow t;
    t.path = s.text(0);
    if (auto v = s.opt_integer(1)) t.dr = static_cast<int>(*v);
    t.peak_db = s.opt_real(2);
    t.rms_db = s.opt_real(3);
    t.lufs = s.opt_real(4);
    t.lra = s.opt_real(5);
    t.true_peak = s.opt_real(6);
    t.provenance = provenance_of(s.opt_text(7));
    t.error = s.opt_text(8);
    t.title = s.opt_text(9);
    t.artist = s.opt_text(10);
    t.album = s.opt_text(11);
    t.year = s.opt_text(12);
    t.track_num = s.opt_text(13);
    t.codec = s.opt_text(14);
    t.sample_rate = s.opt_integer(15);
    t.bit_depth = s.opt_integer(16);
    t.channels = s.opt_integer(17);
    t.duration = s.opt_real(18);
    t.format = s.text(19);
    t.lossy = s.integer(20) != 0;
    t.loudness_blocks = s.opt_blob(21);
    return t;
}

std::vector<std::string> strings_of(const json& j) {
    std::vector<std::string> out;
    if (j.is_array())
        for (const auto& v : j)
            if (v.is_string()) out.push_back(v.get<std::string>());
    return out;
}

AlbumRow album_of(const sql::Stmt& s) {
    AlbumRow a;
    a.id = s.integer(0);
    a.folder = s.text(1);
    a.artist = s.opt_text(2);
    a.album = s.opt_text(3);
    a.year = s.opt_text(4);
    a.format = s.text(5);
    if (auto v = s.opt_integer(6)) a.album_dr = static_cast<int>(*v);
    a.lufs = s.opt_real(7);
    a.true_peak = s.opt_real(8);
    a.verdict = s.text(9);
    a.verdict_tracks = static_cast<int>(s.integer(10));
    a.track_count = static_cast<int>(s.integer(11));
    a.error_count = static_cast<int>(s.integer(12));
    a.verdict_text = s.text(13);
    a.evidence = strings_of(parse_or(s.opt_text(14), json::array()));
    a.flags = strings_of(parse_or(s.opt_text(15), json::array()));
    a.severity = static_cast<int>(s.integer(16));
    a.folder_error = s.opt_text(17);
    const json better = parse_or(s.opt_text(18), nullptr);
    if (better.is_object()) a.better_pressing = pressing_of(better);
    a.release = parse_or(s.opt_text(19), nullptr);
    for (const auto& p : parse_or(s.opt_text(20), json::array()))
        if (p.is_object()) a.other_pressings.push_back(pressing_of(p));
    a.reviewed = s.integer(21) != 0;
    a.review_note = s.text(22);
    return a;
}

// Makes the search text literal inside LIKE: 50%_a becomes %50\%\_a%. This relies on the ESCAPE
// clause in query_albums. Without the backslashes, a typed _ would match any single character.
std::string like_pattern(const std::string& text) {
    std::string out = "%";
    for (char c : text) {
        if (c == '%' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out + "%";
}

}  // namespace

// Indent -1 keeps the text on one line. The replace handler matters because paths and tags may
// hold bytes that are not UTF-8, and the library's default handler throws on those.
std::string json_text(const json& j) { return j.dump(-1, ' ', false, json::error_handler_t::replace); }

// ---- the lock -------------------------------------------------------------------

ScanLock::ScanLock(const std::filesystem::path& index) {
    std::error_code ec;
    if (index.has_parent_path() && !common::create_private_dirs(index.parent_path(), ec))
        throw IndexError(IndexError::Kind::io,
                         "No se puede crear la carpeta del índice " + index.parent_path().string() + " (" + ec.message() + ")");
    const std::string lock = index.string() + ".lock";
    // Close-on-exec keeps a program started from this process from inheriting the descriptor and,
    // with it, the lock.
    fd_ = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0)
        throw IndexError(IndexError::Kind::io, "No se puede crear " + lock + " (" + std::strerror(errno) + ")");
    // LOCK_NB fails at once instead of waiting for the holder. The lock belongs to this opening of
    // the file, so a second ScanLock on the same index fails even within one process. The
    // descriptor is closed by hand on failure because a constructor that throws gets no destructor
    // call.
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd_);
        fd_ = -1;
        throw IndexError(IndexError::Kind::busy, "Otra exploración está usando el índice " + index.string());
    }
}

ScanLock::~ScanLock() {
    // The lock file itself stays on disk: deleting it could let two processes lock two different
    // files under the same name.
    if (fd_ >= 0) ::close(fd_);  // releases the lock
}

// Finds out by trying: when a shared lock cannot be had at once, someone holds the exclusive one.
// Closing the descriptor gives the trial lock back. O_CREAT is left out so that asking creates
// nothing, and a lock file that cannot be opened counts as not busy.
bool index_busy(const std::filesystem::path& index) {
    const std::string lock = index.string() + ".lock";
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool busy = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return busy;
}

std::filesystem::path default_index_path() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::filesystem::path base;
    // A relative or empty XDG_DATA_HOME is ignored, since a relative one would tie the index to
    // the working directory. With /data the result is /data/pellora/collection.sqlite; without a
    // home folder the temporary directory serves as base.
    if (xdg && *xdg == '/')
        base = xdg;
    else if (const auto home = common::home_folder())
        base = *home / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    return base / "pellora" / "collection.sqlite";
}

// ---- opening ----------------------------------------------------------------------

void check_index(sql::Db& db, bool writable) {
    sql::Stmt version(db, "PRAGMA user_version");
    version.step();
    const std::int64_t v = version.integer(0);
    version.reset();
    sql::Stmt app(db, "PRAGMA application_id");
    app.step();
    const std::int64_t id = app.integer(0);
    app.reset();
    sql::Stmt tables(db, "SELECT count(*) FROM sqlite_master");
    tables.step();
    const bool empty = tables.integer(0) == 0;
    tables.reset();
    if (!empty && id != kApplicationId)
        throw IndexError(IndexError::Kind::damaged, "El archivo no es un índice de la colección de Pellora");
    if (v > kSchemaVersion)
        throw IndexError(IndexError::Kind::newer,
                         "El índice es de una versión más nueva de Pellora (esquema " + std::to_string(v) +
                             "; esta versión entiende hasta el " + std::to_string(kSchemaVersion) + ")");
    if (empty && !writable) throw IndexError(IndexError::Kind::damaged, "El índice está vacío");
    if (!empty) {
        // On success quick_check gives the single row "ok", otherwise a description of a problem,
        // which goes into the message. It reads through the database, so opening takes longer as
        // the index grows.
        sql::Stmt check(db, "PRAGMA quick_check");
        check.step();
        const std::string result = check.text(0);
        check.reset();
        if (result != "ok") throw IndexError(IndexError::Kind::damaged, "El índice está dañado (" + result + ")");
    }
}

namespace {

std::int64_t schema_version(const sql::Db& db) {
    sql::Stmt version(db, "PRAGMA user_version");
    version.step();
    return version.integer(0);
}

// An index of an older schema is brought to this one in place. Its files
// keep their figures until the scan measures them again (their analysis
// version is an older one).
void upgrade_schema(sql::Db& db) {
    const std::int64_t from = schema_version(db);
    if (from == 0 || from >= kSchemaVersion) return;  // new, or current
    // 1 -> 2: each file's gating blocks, for the album's loudness.
    if (from < 2) db.exec("ALTER TABLE files ADD COLUMN loudness_blocks BLOB");
}

}  // namespace

// The file has to exist before SQLite opens it, because the flags leave out SQLITE_OPEN_CREATE.
// The lambda runs first, creates the file if needed and returns its path; SQLite takes a file of
// zero bytes as an empty database.
IndexStore::IndexStore(const std::filesystem::path& path)
    : db_([&] {
          std::error_code ec;
          if (path.has_parent_path() && !common::create_private_dirs(path.parent_path(), ec))
              throw IndexError(IndexError::Kind::io,
                               "No se puede crear la carpeta del índice " + path.parent_path().string() + " (" + ec.message() + ")");
          // Owner-only from its creation on (an index that exists is left
          // as it is until it has been checked).
          const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
          if (fd >= 0) {
              ::fchmod(fd, 0600);  // whatever the umask
              ::close(fd);
          } else if (errno != EEXIST) {
              throw IndexError(IndexError::Kind::io, "No se puede crear el índice " + path.string() + " (" + std::strerror(errno) + ")");
          }
          return path.string();
      }(),
          SQLITE_OPEN_READWRITE | SQLITE_OPEN_FULLMUTEX) {
    // Set before the first read, so that check_index too waits up to five seconds for another
    // connection's lock instead of failing at once.
    db_.exec("PRAGMA busy_timeout = 5000");
    check_index(db_, true);
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = NORMAL");
    // A page cache of 1 MiB instead of SQLite's 2: the scan reads and writes
    // each row once, and the cache was the part of the scan's memory that
    // grew with the size of the collection.
    db_.exec("PRAGMA cache_size = -1024");
    // Upgrade, tables and version numbers are committed together, so an interruption leaves either
    // the old schema with its old version or the new one complete. upgrade_schema goes first
    // because it needs the user_version that the last statement overwrites.
    sql::Transaction t(db_);
    upgrade_schema(db_);
    db_.exec(kSchema);
    db_.exec(("PRAGMA application_id = " + std::to_string(kApplicationId)).c_str());
    db_.exec(("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str());
    t.commit();
    for (const char* side : {"-wal", "-shm"}) ::chmod((path.string() + side).c_str(), 0600);
}

// ---- the scan's reads and writes ---------------------------------------------------

std::vector<IndexedFile> IndexStore::files() const {
    std::vector<IndexedFile> out;
    sql::Stmt s(db_, "SELECT path, album_folder, size, mtime_ns, content_hash, analysis_version, error IS NOT NULL FROM files");
    while (s.step())
        out.push_back({s.text(0), s.text(1), s.integer(2), s.integer(3), s.opt_text(4), static_cast<int>(s.integer(5)),
                       s.integer(6) != 0});
    return out;
}

std::map<std::string, IndexedAlbum> IndexStore::albums() const {
    std::map<std::string, IndexedAlbum> out;
    sql::Stmt s(db_, "SELECT folder, track_count, dirty, identified, folder_error FROM albums");
    while (s.step())
        out[s.text(0)] = {static_cast<int>(s.integer(1)), s.integer(2) != 0, s.integer(3) != 0, s.opt_text(4)};
    return out;
}

void IndexStore::put_track(const TrackRow& t, const std::string& album_folder, long long size, long long mtime_ns,
                           const std::optional<std::string>& hash) {
    // The track and its album's dirty mark are committed together; a new track row without the
    // mark would leave outdated album figures unnoticed.
    sql::Transaction tx(db_);
    // REPLACE drops the earlier row of this path, so nothing of an older measurement survives: a
    // figure missing from t becomes NULL.
    sql::Stmt s(db_,
                "INSERT OR REPLACE INTO files(path, album_folder, size, mtime_ns, content_hash, analysis_version, dr, "
                "peak_db, rms_db, lufs, lra, true_peak, provenance, error, title, artist, album, year, track_num, codec, "
                "sample_rate, bit_depth, channels, duration, format, lossy, loudness_blocks) VALUES(?1, ?2, ?3, ?4, ?5, ?6, "
                "?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, ?23, ?24, ?25, ?26, ?27)");
    s.bind(1, t.path).bind(2, album_folder).bind(3, static_cast<std::int64_t>(size)).bind(4, static_cast<std::int64_t>(mtime_ns));
    s.bind(5, hash).bind(6, analysis_version());
    s.bind(7, t.dr).bind(8, t.peak_db).bind(9, t.rms_db).bind(10, t.lufs).bind(11, t.lra).bind(12, t.true_peak);
    if (t.provenance)
        s.bind(13, json_text(lookup::to_json(*t.provenance)));
    else
        s.bind_null(13);
    s.bind(14, t.error).bind(15, t.title).bind(16, t.artist).bind(17, t.album).bind(18, t.year).bind(19, t.track_num);
    s.bind(20, t.codec).bind(21, t.sample_rate).bind(22, t.bit_depth).bind(23, t.channels).bind(24, t.duration);
    s.bind(25, t.format).bind(26, t.lossy ? 1 : 0);
    if (t.loudness_blocks)
        s.bind_blob(27, *t.loudness_blocks);
    else
        s.bind_null(27);
    s.run();
    // Changes nothing while the album has no row yet; put_album later inserts it with its figures.
    sql::Stmt dirty(db_, "UPDATE albums SET dirty = 1 WHERE folder = ?1");
    dirty.bind(1, album_folder).run();
    tx.commit();
}

void IndexStore::move_file(const std::string& from, const std::string& to, const std::string& album_folder, long long size,
                           long long mtime_ns) {
    sql::Transaction tx(db_);
    // Must run before the path changes: the subquery finds the old folder through the old path,
    // and would find nothing afterwards.
    sql::Stmt old_album(db_, "UPDATE albums SET dirty = 1 WHERE folder = (SELECT album_folder FROM files WHERE path = ?1)");
    old_album.bind(1, from).run();
    // Only place, size and time change. The content hash and the measured figures stay, so a moved
    // file keeps them without a new measurement.
    sql::Stmt s(db_, "UPDATE files SET path = ?2, album_folder = ?3, size = ?4, mtime_ns = ?5 WHERE path = ?1");
    s.bind(1, from).bind(2, to).bind(3, album_folder).bind(4, static_cast<std::int64_t>(size)).bind(5, static_cast<std::int64_t>(mtime_ns));
    s.run();
    sql::Stmt dirty(db_, "UPDATE albums SET dirty = 1 WHERE folder = ?1");
    dirty.bind(1, album_folder).run();
    tx.commit();
}

void IndexStore::remove_file(const std::string& path) {
    sql::Transaction tx(db_);
    // The album is found through the files row, so it has to be marked before that row is deleted.
    sql::Stmt dirty(db_, "UPDATE albums SET dirty = 1 WHERE folder = (SELECT album_folder FROM files WHERE path = ?1)");
    dirty.bind(1, path).run();
    sql::Stmt s(db_, "DELETE FROM files WHERE path = ?1");
    s.bind(1, path).run();
    tx.commit();
}

// Inserts or updates by folder. The update leaves id, release, other_pressings, identified,
// reviewed and review_note alone; INSERT OR REPLACE would reset them, and the ids that
// IndexReader::tracks looks up could change.
void IndexStore::put_album(const AlbumRow& a) {
    json evidence = a.evidence, flags = a.flags;
    sql::Stmt s(db_,
                "INSERT INTO albums(folder, artist, album, year, format, album_dr, lufs, true_peak, verdict, "
                "verdict_tracks, track_count, error_count, verdict_text, evidence, flags, severity, suspicious, better, "
                "has_error, folder_error, better_pressing, dirty) VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, "
                "?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, 0) ON CONFLICT(folder) DO UPDATE SET "
                "artist = excluded.artist, album = excluded.album, year = excluded.year, format = excluded.format, "
                "album_dr = excluded.album_dr, lufs = excluded.lufs, true_peak = excluded.true_peak, "
                "verdict = excluded.verdict, verdict_tracks = excluded.verdict_tracks, "
                "track_count = excluded.track_count, error_count = excluded.error_count, "
                "verdict_text = excluded.verdict_text, evidence = excluded.evidence, flags = excluded.flags, "
                "severity = excluded.severity, suspicious = excluded.suspicious, better = excluded.better, "
                "has_error = excluded.has_error, folder_error = excluded.folder_error, "
                "better_pressing = excluded.better_pressing, dirty = 0");
    s.bind(1, a.folder).bind(2, a.artist).bind(3, a.album).bind(4, a.year).bind(5, a.format).bind(6, a.album_dr);
    s.bind(7, a.lufs).bind(8, a.true_peak).bind(9, a.verdict).bind(10, a.verdict_tracks).bind(11, a.track_count);
    s.bind(12, a.error_count).bind(13, a.verdict_text).bind(14, json_text(evidence)).bind(15, json_text(flags));
    // These 0 or 1 columns are worked out from the row at writing time, so that query_albums can
    // filter in SQL without parsing JSON.
    s.bind(16, a.severity).bind(17, is_suspicious(a) ? 1 : 0).bind(18, a.better_pressing ? 1 : 0);
    s.bind(19, a.has_flag("error") ? 1 : 0).bind(20, a.folder_error);
    if (a.better_pressing)
        s.bind(21, json_text(lookup::to_json(*a.better_pressing)));
    else
        s.bind_null(21);
    s.run();
}

void IndexStore::put_identification(const std::string& folder, const json& release,
                                    const std::vector<lookup::PressingEntry>& others) {
    json list = json::array();
    for (const auto& p : others) list.push_back(lookup::to_json(p));
    // Works before or after put_album: a folder without a row gets one with default figures.
    // identified becomes 1 even when release is null, which keeps "asked, nothing found" apart
    // from "not asked yet".
    sql::Stmt s(db_,
                "INSERT INTO albums(folder, release, other_pressings, identified) VALUES(?1, ?2, ?3, 1) "
                "ON CONFLICT(folder) DO UPDATE SET release = excluded.release, "
                "other_pressings = excluded.other_pressings, identified = 1");
    s.bind(1, folder);
    if (release.is_null())
        s.bind_null(2);
    else
        s.bind(2, json_text(release));
    s.bind(3, json_text(list));
    s.run();
}

void IndexStore::remove_album(const std::string& folder) {
    sql::Stmt s(db_, "DELETE FROM albums WHERE folder = ?1");
    s.bind(1, folder).run();
}

AlbumRow IndexStore::album(const std::string& folder) const {
    AlbumRow a;
    sql::Stmt s(db_, (std::string("SELECT ") + kAlbumColumns + " FROM albums WHERE folder = ?1").c_str());
    s.bind(1, folder);
    // A folder without an albums row is no error: the result has default figures, with the folder
    // and any tracks still filled in.
    if (s.step()) a = album_of(s);
    a.folder = folder;
    a.tracks = query_tracks(db_, folder);
    return a;
}

// ---- queries ------------------------------------------------------------------------

std::vector<TrackRow> query_tracks(const sql::Db& db, const std::string& folder) {
    std::vector<TrackRow> out;
    // A reader may open an index that no scan has brought to this schema yet.
    const char* blocks = schema_version(db) >= 2 ? ", loudness_blocks" : ", NULL";
    // NULL in place of the missing column keeps position 21 valid for track_of. Paths sort by
    // bytes, so CD10 comes before CD2.
    sql::Stmt s(db, (std::string("SELECT ") + kTrackColumns + blocks + " FROM files WHERE album_folder = ?1 ORDER BY path").c_str());
    s.bind(1, folder);
    while (s.step()) out.push_back(track_of(s));
    return out;
}

std::vector<AlbumRow> query_albums(const sql::Db& db, const AlbumQuery& q) {
    // WHERE 1 lets each condition below start with AND. Values are bound by the fixed numbers ?1
    // and ?2, so either condition can be absent without renumbering the other.
    std::string sql = std::string("SELECT ") + kAlbumColumns + " FROM albums WHERE 1";
    switch (q.filter) {
        case AlbumFilter::all: break;
        case AlbumFilter::suspicious: sql += " AND suspicious = 1 AND reviewed = 0"; break;
        case AlbumFilter::better_pressing: sql += " AND better = 1 AND reviewed = 0"; break;
        // An error stays listed after a review, unlike the two filters above; summary_line counts
        // in the same way.
        case AlbumFilter::errors: sql += " AND has_error = 1"; break;
        case AlbumFilter::reviewed: sql += " AND reviewed = 1"; break;
    }
    // This also leaves out albums without a DR, since NULL < n is not true in SQL.
    if (q.dr_below) sql += " AND album_dr < ?1";
    if (!q.search.empty())
        sql += " AND (artist LIKE ?2 ESCAPE '\\' OR album LIKE ?2 ESCAPE '\\' OR folder LIKE ?2 ESCAPE '\\')";
    // Highest severity first. album_dr IS NULL gives 0 or 1 and so puts albums without a figure
    // after the measured ones of equal severity; by itself NULL would sort first. The unique
    // folder settles ties, which keeps the order the same between calls.
    sql += " ORDER BY severity DESC, album_dr IS NULL, album_dr, folder";
    sql::Stmt s(db, sql.c_str());
    if (q.dr_below) s.bind(1, *q.dr_below);
    if (!q.search.empty()) s.bind(2, like_pattern(q.search));
    std::vector<AlbumRow> out;
    while (s.step()) out.push_back(album_of(s));
    if (q.with_tracks)
        for (AlbumRow& a : out) a.tracks = query_tracks(db, a.folder);
    return out;
}

// ---- the read-only reader and the review marks ----------------------------------------

struct IndexReader::Impl {
    // A read-only connection cannot upgrade an older schema, which is why query_tracks has to cope
    // with one.
    explicit Impl(const std::filesystem::path& path) : db(path.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_FULLMUTEX) {
        check_index(db, false);
    }
    sql::Db db;
};

IndexReader::IndexReader(const std::filesystem::path& path) {
    std::error_code ec;
    if (!std::filesystem::exists(path, ec))
        throw IndexError(IndexError::Kind::io, "No hay índice en " + path.string() + " (aún no se ha explorado nada)");
    impl_ = std::make_unique<Impl>(path);
}
// These are defined after Impl because destroying or moving the pointer's owner needs the complete
// type. A moved-from reader has no connection left and may only be destroyed or assigned to.
IndexReader::~IndexReader() = default;
IndexReader::IndexReader(IndexReader&&) noexcept = default;
IndexReader& IndexReader::operator=(IndexReader&&) noexcept = default;

std::vector<AlbumRow> IndexReader::albums(const AlbumQuery& query) const { return query_albums(impl_->db, query); }

std::vector<TrackRow> IndexReader::tracks(std::int64_t album_id) const {
    sql::Stmt s(impl_->db, "SELECT folder FROM albums WHERE id = ?1");
    s.bind(1, static_cast<std::int64_t>(album_id));
    if (!s.step()) return {};
    return query_tracks(impl_->db, s.text(0));
}

namespace {

bool set_review(const std::filesystem::path& index, const std::string& folder, bool reviewed, const std::string& note) {
    // Taken before the store is opened and held until return: a mark made during a scan throws
    // busy instead of waiting.
    ScanLock lock(index);
    std::error_code ec;
    // IndexStore would create an empty index here, so a missing one is refused first.
    if (!std::filesystem::exists(index, ec))
        throw IndexError(IndexError::Kind::io, "No hay índice en " + index.string() + " (aún no se ha explorado nada)");
    IndexStore store(index);
    // Folders are matched exactly, so /m/A/ is cut to /m/A; the size test keeps the root / itself.
    std::string key = folder;
    while (key.size() > 1 && key.back() == '/') key.pop_back();
    sql::Stmt s(store.db(), "UPDATE albums SET reviewed = ?2, review_note = ?3 WHERE folder = ?1");
    s.bind(1, key).bind(2, reviewed ? 1 : 0).bind(3, note).run();
    // SQLite counts the rows matched, even when their values stay the same, so marking twice gives
    // true both times and false means no such folder. The count is that of the connection's latest
    // write, so no other write may come in between.
    return sqlite3_changes(store.db().get()) > 0;
}

}  // namespace

bool mark_reviewed(const std::filesystem::path& index, const std::string& folder, const std::string& note) {
    return set_review(index, folder, true, note);
}

bool unmark_reviewed(const std::filesystem::path& index, const std::string& folder) {
    return set_review(index, folder, false, "");
}

}  // namespace collection
