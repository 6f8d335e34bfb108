// The index file: one SQLite database (WAL, owner-only) holding every
// measured file and every album, with a schema version. The scan writes it
// through IndexStore; readers use the queries below on their own
// connection.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "collection/collection.h"
#include "collection/index/sqlite.h"

namespace collection {

// 2: each file's loudness gating blocks.
inline constexpr int kSchemaVersion = 2;

// What the scan needs to know of a file already in the index.
struct IndexedFile {
    std::string path;
    std::string album_folder;
    long long size = 0;
    long long mtime_ns = 0;
    std::optional<std::string> content_hash;
    int analysis_version = 0;
    bool failed = false;  // it could not be measured: tried again at every scan
};

// What the scan needs to know of an album already in the index.
struct IndexedAlbum {
    int track_count = 0;
    bool dirty = false;       // a file of it changed after its figures were written
    bool identified = false;  // the services were asked for it
    std::optional<std::string> folder_error;
};

// The index's exclusive lock for a scan: an advisory lock on "<index>.lock",
// which the system releases when the process ends in any way.
class ScanLock {
public:
    // Throws IndexError(busy) when another scan holds it, io when the lock
    // file cannot be made.
    explicit ScanLock(const std::filesystem::path& index);
    ~ScanLock();
    ScanLock(const ScanLock&) = delete;
    ScanLock& operator=(const ScanLock&) = delete;

private:
    int fd_ = -1;
};

// JSON text that never throws for outside text: bytes that are not UTF-8
// become U+FFFD.
std::string json_text(const nlohmann::ordered_json& j);

class IndexStore {
public:
    // Opens or creates the index (its folder and file for the owner alone).
    // Throws IndexError: damaged (fails the integrity check or is no
    // index), newer (a later schema), io.
    explicit IndexStore(const std::filesystem::path& path);

    std::vector<IndexedFile> files() const;
    std::map<std::string, IndexedAlbum> albums() const;

    // Each of these is one transaction of its own, committed on return.
    void put_track(const TrackRow& track, const std::string& album_folder, long long size, long long mtime_ns,
                   const std::optional<std::string>& content_hash);
    void move_file(const std::string& from, const std::string& to, const std::string& album_folder, long long size,
                   long long mtime_ns);
    void remove_file(const std::string& path);
    void put_album(const AlbumRow& album);  // figures; keeps review and identification
    void put_identification(const std::string& folder, const nlohmann::ordered_json& release,
                            const std::vector<lookup::PressingEntry>& others);
    void remove_album(const std::string& folder);

    // The album with its tracks, as the index holds it now.
    AlbumRow album(const std::string& folder) const;

    sql::Db& db() { return db_; }

private:
    sql::Db db_;
};

// Queries shared by the store and the read-only reader.
std::vector<AlbumRow> query_albums(const sql::Db& db, const AlbumQuery& query);
std::vector<TrackRow> query_tracks(const sql::Db& db, const std::string& folder);

// Checks the schema version and integrity of an open index (quick check
// when `full` is false). Throws IndexError.
void check_index(sql::Db& db, bool writable);

}  // namespace collection
