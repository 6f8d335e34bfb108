#include "redudedid/batch/write_dr_database.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <string_view>
#include <thread>

#include "common/terminal_text.h"
#include "redudedid/database/database.h"
#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/out_messages.h"

namespace redudedid {
namespace {

// The folder with links and ".." resolved; missing parts are kept as written.
// An album measured from a list of files has no folder of its own: it is
// judged by the current folder.
std::string real_path(const std::string& dir) {
    std::error_code ec;
    const std::filesystem::path abs =
        dir.empty() ? std::filesystem::current_path(ec) : std::filesystem::absolute(dir, ec);
    if (ec) return dir;
    auto p = std::filesystem::weakly_canonical(abs, ec);
    return ec ? abs.string() : p.string();
}

std::string without_error_prefix(std::string text) {
    constexpr std::string_view prefix = "Error: ";
    if (text.starts_with(prefix)) text.erase(0, prefix.size());
    return text;
}

std::string folder_name(const std::string& dir) {
    std::filesystem::path p(dir);
    if (!p.has_filename()) p = p.parent_path();
    return p.filename().string();
}

// Closes the insert session when the album could not be stored.
class session_guard {
public:
    explicit session_guard(dr_database& db) : db_(db) {}
    ~session_guard() {
        if (!done_) db_.discard_insert_session();
    }
    void done() { done_ = true; }

private:
    dr_database& db_;
    bool done_ = false;
};

// One insert session for the album, from its opening to its commit.
void store_album(const DynamicRangeMeter& drm) {
    dr_database& db = dr_database_singletone().get();
    const RetrieveMetadata& meta = drm.meta_data;

    db.open_insert_session();
    session_guard guard(db);

    album_entry album;
    album.sha1 = meta.get_album_sha1();
    album.title = meta.get_album_title().value_or(folder_name(drm.dir_name));
    album.dr = drm.ovra;
    album.disk_nr = meta.get_disk_nr();
    const auto artists = meta.get_album_artist();
    if (!artists.empty()) album.artist = artists.front();
    db.insert_album(album);

    for (const MeterTrackResult& r : drm.res_list) {
        if (r.file_name.empty() || !r.sha1 || meta.track_unreadable_failure(r.file_name)) continue;
        const TrackMetadata* tm = meta.get_track(r.file_name);
        track_entry t;
        t.sha1 = *r.sha1;
        t.title = (tm && tm->title) ? *tm->title : r.file_name;
        t.dr = r.ovra.value_or(0);
        t.rms = r.dB_rms.value_or(0.0);
        t.peak = r.dB_peak.value_or(0.0);
        t.album_sha1 = album.sha1;
        if (tm) {
            t.duration = tm->duration;
            t.codec = tm->codec;
            t.bit = tm->bit;
            t.bitrate = tm->bitrate;
            t.sampling_rate = tm->sampling_rate;
            t.artist = tm->artist;
            t.genre = tm->genre;
            t.date = tm->date;
            t.track_nr = tm->track_nr;
            t.size = tm->size;
        }
        db.insert_track(t);
    }
    db.commit_insert_session();
    guard.done();
}

// A pause before the next attempt: doubling from 25 ms, with a random part
// so that two writers that met once do not meet again.
void pause_before_attempt(int attempt) {
    static thread_local std::minstd_rand random(std::random_device{}());
    const int base = 25 << std::min(attempt, 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(base + static_cast<int>(random() % 25)));
}

}  // namespace

void write_to_local_dr_database(const DynamicRangeMeter& drm) {
    // Another process storing its albums into the same file makes a commit
    // wait for its lock (the connection's busy timeout) or, when it stored
    // rows during our session, refuse ours: the whole session is then made
    // again on the new state of the file, a bounded number of times.
    constexpr int kAttempts = 6;
    for (int attempt = 1;; ++attempt) {
        try {
            store_album(drm);
            return;
        } catch (const database_busy&) {
            if (attempt == kAttempts) throw;
        } catch (const sqlite_contention&) {
            if (attempt == kAttempts) throw;
        }
        pause_before_attempt(attempt);
    }
}

bool write_to_local_database(const DynamicRangeMeter& drm) {
    if (!drm.write_to_db) return true;
    if (!real_path(drm.dir_name).starts_with(drm.coll_dir)) return true;
    try {
        write_to_local_dr_database(drm);
    } catch (const std::exception& e) {
        print_err("The album of \"" + common::terminal_text(drm.dir_name) +
                  "\" was not stored in the local DR database: " +
                  common::terminal_text(without_error_prefix(e.what())));
        return false;
    }
    return true;
}

}  // namespace redudedid
