// The scan: walk the folders, tell what changed since the index last saw
// them, measure the rest on a pool of workers, identify new albums beside
// it, and commit every finished file at once. Only this thread touches the
// index; the workers and the identifier hand their results over queues.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string_view>
#include <thread>

#include "collection/collection.h"
#include "collection/identify/album_identify.h"
#include "collection/index/index_store.h"
#include "collection/measure/analysis_version.h"
#include "collection/measure/track_measure.h"
#include "collection/verdict/album_verdict.h"
#include "collection/walk/walk.h"
#include "redudedid/decoding/decoder.h"

namespace collection {

namespace {

using Clock = std::chrono::steady_clock;

// A queue between threads; pop waits at most `wait`.
template <typename T>
class Mailbox {
public:
    void push(T item) {
        {
            std::lock_guard lock(mutex_);
            items_.push_back(std::move(item));
        }
        ready_.notify_one();
    }
    // The predicate is checked before waiting and after each wake-up, so an item already queued
    // returns at once and a wait of 0 only polls. An empty result means the time ran out, not that
    // the senders are finished.
    std::optional<T> pop(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        ready_.wait_for(lock, wait, [this] { return !items_.empty(); });
        if (items_.empty()) return std::nullopt;
        T item = std::move(items_.front());
        items_.pop_front();
        return item;
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<T> items_;
};

struct FileStat {
    long long size = 0;
    long long mtime_ns = 0;
    bool operator==(const FileStat&) const = default;
};

// Anything that is not a regular file counts as absent, as does a failed stat. Seconds and
// nanoseconds are joined into one number: 2 s and 5 ns give 2000000005.
std::optional<FileStat> stat_file(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return FileStat{st.st_size, static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

// What a worker hands back for one file.
struct Measured {
    std::size_t file = 0;  // index into the walk's files
    enum class Kind { done, vanished, stopped } kind = Kind::done;
    MeasuredTrack track;
    FileStat stat;
};

// Measures one file; a file that changed while it was read is read again
// (once); one that changed again is an error of its own.
Measured measure_one(std::size_t index, const FoundFile& f, std::stop_token stop) {
    Measured out;
    out.file = index;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const auto before = stat_file(f.path);
        if (!before) {
            out.kind = Measured::Kind::vanished;
            return out;
        }
        out.track = measure_track(f.path, f.lossy_format, stop);
        if (out.track.stopped || stop.stop_requested()) {
            out.kind = Measured::Kind::stopped;
            return out;
        }
        const auto after = stat_file(f.path);
        if (!after) {
            out.kind = Measured::Kind::vanished;
            return out;
        }
        out.stat = *after;
        // Equal size and mtime on both sides tie the figures to the stat stored with them;
        // otherwise the loop reads the file once more.
        if (*after == *before) return out;
    }
    out.track.row = TrackRow{};
    out.track.row.path = f.path;
    out.track.row.error = "El archivo cambió mientras se medía";
    out.track.content_hash.reset();
    return out;
}

bool under_root(const std::string& path, const std::vector<std::string>& roots) {
    for (const std::string& r : roots) {
        if (path == r) return true;
        // The slash is added so that the root /music does not claim /music2/a.flac; the root /
        // already ends in one.
        const std::string prefix = r == "/" ? r : r + "/";
        if (path.compare(0, prefix.size(), prefix) == 0) return true;
    }
    return false;
}

// An entry can exist without files: a folder that lost a file to another place, or one the walk
// could not read, is listed so that it is judged again.
struct AlbumWork {
    std::vector<std::size_t> files;  // into the walk's files
    int pending = 0;                 // files still to be measured
    bool changed = false;            // something of it changed in this scan
};

struct Identified {
    std::string folder;
    AlbumIdentity identity;
};

class Scan {
public:
    // Members initialise in declaration order, so the lock is held before the store is opened. The
    // options are kept by reference and must outlive the scan.
    explicit Scan(const ScanOptions& o) : o_(o), lock_(o.index), store_(o.index) {}

    ScanSummary run();

private:
    void plan();
    void finish_album(const std::string& folder);
    void take(Measured m);
    void take(const Identified& id);
    void report(bool force);
    void remove_gone();
    bool was_found(const std::string& path) const { return std::binary_search(found_.begin(), found_.end(), std::string_view(path)); }

    const ScanOptions& o_;
    ScanLock lock_;
    IndexStore store_;
    ScanSummary summary_;
    Clock::time_point started_ = Clock::now();
    Clock::time_point last_report_{};
    std::vector<std::string> roots_;
    WalkResult walk_;
    std::vector<std::string_view> found_;  // the walk's paths, sorted (they live in walk_)
    std::map<std::string, IndexedFile> known_files_;
    std::map<std::string, IndexedAlbum> known_albums_;
    std::map<std::string, AlbumWork> albums_;
    std::map<std::string, std::string> folder_errors_;  // album folder -> why
    std::set<std::string> finished_albums_;
    std::vector<std::size_t> to_measure_;
    std::vector<std::string> to_identify_;
    long long files_done_ = 0;
    long long measured_done_ = 0;
    Clock::time_point measuring_started_;
};

void Scan::plan() {
    for (const std::string& r : o_.folders) {
        std::string root = r;
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        roots_.push_back(root);
    }
    walk_ = walk_folders(o_.folders);
    for (const WalkProblem& p : walk_.problems) {
        // A file problem is marked like a folder's when its message starts with this wording, so
        // the text here is tied to the one the walk writes.
        summary_.problems.push_back({p.path, p.message, p.folder || p.message.rfind("No se puede leer el archivo", 0) == 0});
        if (p.folder) folder_errors_[album_folder_of(p.path)] = p.message;
    }
    for (IndexedFile& f : store_.files()) known_files_.emplace(f.path, std::move(f));
    known_albums_ = store_.albums();

    // Files of the index under the roots that the walk did not find: gone,
    // or moved (the same bytes at a new path).
    found_.reserve(walk_.files.size());
    for (const FoundFile& f : walk_.files) found_.push_back(f.path);
    std::sort(found_.begin(), found_.end());
    std::multimap<long long, std::string> orphans_by_size;
    for (const auto& [path, f] : known_files_)
        if (!was_found(path) && under_root(path, roots_)) orphans_by_size.emplace(f.size, path);

    const int version = analysis_version();
    for (std::size_t i = 0; i < walk_.files.size(); ++i) {
        const FoundFile& f = walk_.files[i];
        AlbumWork& album = albums_[f.album_folder];
        album.files.push_back(i);
        const auto known = known_files_.find(f.path);
        if (!o_.rescan && known != known_files_.end()) {
            const IndexedFile& k = known->second;
            // A file that failed last time does not match here, so it is tried again even when its
            // size and mtime stayed the same.
            if (k.size == f.size && k.mtime_ns == f.mtime_ns && k.analysis_version == version && !k.failed) {
                ++summary_.files_unchanged;
                ++files_done_;
                // The path stayed but the grouping changed: the entry moves to the new album
                // folder, and both albums need new figures.
                if (k.album_folder != f.album_folder) {
                    store_.move_file(f.path, f.path, f.album_folder, f.size, f.mtime_ns);
                    album.changed = true;
                    albums_[k.album_folder].changed = true;
                }
                continue;
            }
        }
        if (!o_.rescan && known == known_files_.end()) {
            // A new path: the same bytes as a file that left its place?
            const auto [from, to] = orphans_by_size.equal_range(f.size);
            // Equal size is a cheap first test; only a new file with such a candidate is read
            // through for its hash.
            if (from != to) {
                std::optional<std::string> hash;
                try {
                    hash = redudedid::decoding::content_hash_of_file(f.path);
                } catch (const redudedid::decoding::DecodeError&) {
                    // measured below, where the failure is told
                }
                for (auto it = from; hash && it != to; ++it) {
                    const IndexedFile& old = known_files_[it->second];
                    if (old.content_hash == hash && old.analysis_version == version && !old.failed) {
                        store_.move_file(old.path, f.path, f.album_folder, f.size, f.mtime_ns);
                        albums_[old.album_folder].changed = true;
                        album.changed = true;
                        ++summary_.files_moved;
                        ++files_done_;
                        // An entry is claimed once, so one lost file cannot stand for two new
                        // copies. The erase invalidates the iterator, which is why the loop must
                        // end here.
                        orphans_by_size.erase(it);
                        hash.reset();
                        break;
                    }
                }
                if (!hash) continue;
            }
        }
        to_measure_.push_back(i);
        ++album.pending;
        album.changed = true;
    }
    for (const auto& [folder, why] : folder_errors_) albums_[folder].changed = true;
    // Albums whose figures may be stale (a scan ended before writing them).
    for (auto& [folder, album] : albums_) {
        const auto known = known_albums_.find(folder);
        // A lost track shows here too: 12 in the index against 11 files found marks the album,
        // though none of its files needs measuring.
        if (known == known_albums_.end() || known->second.dirty ||
            known->second.track_count != static_cast<int>(album.files.size()) ||
            known->second.folder_error != (folder_errors_.count(folder) ? std::optional(folder_errors_[folder]) : std::nullopt))
            album.changed = true;
        // An album identified before is not asked for again unless refresh_online is set; one
        // without files has no track to ask with.
        if (!o_.offline && (o_.refresh_online || known == known_albums_.end() || !known->second.identified) &&
            !album.files.empty())
            to_identify_.push_back(folder);
    }
    summary_.albums = static_cast<long long>(albums_.size());
}

// Judges an album from what the index holds and writes the result back. All its files must have
// been handled, since tracks still pending would be missing from the figures or counted with old
// values.
void Scan::finish_album(const std::string& folder) {
    if (!finished_albums_.insert(folder).second) return;
    AlbumWork& work = albums_[folder];
    if (!work.changed) return;
    AlbumRow a = store_.album(folder);
    const auto error = folder_errors_.find(folder);
    // judge_album reads folder_error for the error flag, so it is set first; clearing it drops an
    // error that the folder no longer has.
    a.folder_error = error != folder_errors_.end() ? std::optional(error->second) : std::nullopt;
    judge_album(a);
    if (a.tracks.empty() && !a.folder_error) {
        store_.remove_album(folder);
        return;
    }
    store_.put_album(a);
    if (o_.on_album) o_.on_album(store_.album(folder));
}

void Scan::take(Measured m) {
    const FoundFile& f = walk_.files[m.file];
    AlbumWork& album = albums_[f.album_folder];
    // The file stays pending, so its album is not judged on part of its files. The workers'
    // closing messages also end here; their file 0 exists because workers start only when there is
    // something to measure.
    if (m.kind == Measured::Kind::stopped) return;
    --album.pending;
    ++files_done_;
    if (m.kind == Measured::Kind::vanished) {
        summary_.problems.push_back({f.path, "El archivo desapareció durante la exploración", false});
        // remove_gone goes by the walk's list, where this path still stands, so the entry must be
        // removed here.
        if (known_files_.count(f.path)) store_.remove_file(f.path);
    } else {
        if (m.track.row.error) {
            ++summary_.files_failed;
            summary_.problems.push_back({f.path, *m.track.row.error, true});
        } else {
            ++summary_.files_measured;
            ++measured_done_;
        }
        // A file changed since the walk is stored with the stat of the bytes measured, so the next
        // scan can find it unchanged; a 0 falls back to the walk's value.
        store_.put_track(m.track.row, f.album_folder, m.stat.size ? m.stat.size : f.size,
                         m.stat.mtime_ns ? m.stat.mtime_ns : f.mtime_ns, m.track.content_hash);
    }
    if (album.pending == 0) finish_album(f.album_folder);
}

// The identification is stored at once, whatever the state of the album. When the measuring is not
// over, finish_album picks it up later from the store; when it is, the album is judged a second
// time to weigh the other pressings.
void Scan::take(const Identified& id) {
    store_.put_identification(id.folder, id.identity.release, id.identity.other_pressings);
    if (!finished_albums_.count(id.folder)) return;  // judged once its files are done
    AlbumRow a = store_.album(id.folder);
    judge_album(a);
    store_.put_album(a);
    if (o_.on_album) o_.on_album(store_.album(id.folder));
}

void Scan::report(bool force) {
    if (!o_.on_progress) return;
    const auto now = Clock::now();
    if (!force && now - last_report_ < std::chrono::milliseconds(100)) return;
    last_report_ = now;
    ScanProgress p;
    p.files_done = files_done_;
    p.files_total = static_cast<long long>(walk_.files.size());
    p.albums_done = static_cast<long long>(finished_albums_.size());
    p.albums_total = static_cast<long long>(albums_.size());
    p.seconds = std::chrono::duration<double>(now - started_).count();
    const double measuring = std::chrono::duration<double>(now - measuring_started_).count();
    // Unchanged and moved files count as done but not as measured, so they do not inflate the
    // speed. With 100 files, 40 done and 30 of those measured in 60 s, the speed is 0.5 a second
    // and the other 60 files leave 120 s.
    if (measured_done_ > 0 && measuring > 0) {
        p.files_per_second = static_cast<double>(measured_done_) / measuring;
        p.seconds_left = static_cast<double>(p.files_total - p.files_done) / p.files_per_second;
    }
    o_.on_progress(p);
}

// Drops index entries under the scanned roots that the walk did not list; entries elsewhere stay,
// since this scan did not look there. An album still in albums_ is reopened and needs another
// finish_album call.
void Scan::remove_gone() {
    for (const auto& [path, f] : known_files_) {
        if (was_found(path) || !under_root(path, roots_)) continue;
        const auto album = albums_.find(f.album_folder);
        store_.remove_file(path);
        ++summary_.files_removed;
        if (album != albums_.end()) {
            album->second.changed = true;
            finished_albums_.erase(f.album_folder);  // judged again without it
        }
    }
    // Albums of the index under the roots that hold nothing any more.
    for (const auto& [folder, known] : known_albums_)
        if (!albums_.count(folder) && under_root(folder, roots_) && store_.album(folder).tracks.empty())
            store_.remove_album(folder);
}

ScanSummary Scan::run() {
    plan();
    report(true);
    // The caller's stop request, or this scan's own when it fails (an index
    // that cannot be written): either ends the workers and the identifier.
    std::stop_source abort;
    std::stop_callback forward(o_.stop, [&abort] { abort.request_stop(); });
    const std::stop_token stop = abort.get_token();

    // The identifier: one album at a time, beside the measuring.
    Mailbox<Identified> identified;
    std::atomic<bool> identifier_done{false};
    std::jthread identifier;
    if (!to_identify_.empty()) {
        std::vector<std::pair<std::string, std::string>> work;
        for (const std::string& folder : to_identify_) {
            std::vector<std::string> paths;
            for (std::size_t i : albums_[folder].files) paths.push_back(walk_.files[i].path);
            work.emplace_back(folder, representative_track(folder, paths));
        }
        identifier = std::jthread([work = std::move(work), &identified, &identifier_done, stop](std::stop_token own) {
            for (const auto& [folder, track] : work) {
                // The first token covers the caller's stop and a failing scan; own covers the
                // jthread's destructor when an exception leaves run() before AbortOnExit exists.
                // Both are looked at between albums, so a request under way is finished first.
                if (stop.stop_requested() || own.stop_requested()) break;
                identified.push({folder, identify_album(track, folder)});
            }
            identifier_done = true;
        });
    }

    // Albums with nothing to measure are done now.
    for (auto& [folder, album] : albums_)
        if (album.pending == 0) finish_album(folder);

    measuring_started_ = Clock::now();
    Mailbox<Measured> results;
    std::atomic<std::size_t> next{0};
    const int jobs = o_.jobs > 0 ? o_.jobs : std::max(1u, std::thread::hardware_concurrency());
    std::atomic<int> running{0};
    std::vector<std::jthread> workers;
    // Locals are destroyed in reverse order: this one, declared after workers, requests the stop
    // before the vector joins them. The worker lambda does not take the jthread's own token, so
    // without this an exception would wait for all the remaining files.
    struct AbortOnExit {
        std::stop_source& abort;
        ~AbortOnExit() { abort.request_stop(); }  // before the workers are joined
    } abort_on_exit{abort};
    const std::size_t count = to_measure_.size();
    for (int j = 0; j < jobs && static_cast<std::size_t>(j) < count; ++j) {
        ++running;
        workers.emplace_back([&] {
            for (;;) {
                const std::size_t i = next++;
                if (i >= count || stop.stop_requested()) break;
                const std::size_t file = to_measure_[i];
                results.push(measure_one(file, walk_.files[file], stop));
            }
            // Lowered before the closing message is pushed, so that a loop which has taken the
            // message and finds the queue empty sees the right number.
            --running;
            results.push(Measured{0, Measured::Kind::stopped, {}, {}});  // wakes the loop
        });
    }
    std::size_t taken = 0;
    while (taken < count) {
        if (auto m = results.pop(std::chrono::milliseconds(100))) {
            if (m->kind != Measured::Kind::stopped) ++taken;
            take(std::move(*m));
        } else if (running == 0) {
            break;  // stopped: nothing more will come
        }
        while (auto id = identified.pop(std::chrono::milliseconds(0))) take(*id);
        report(false);
    }
    // After the join no worker can push, so the drain below catches results that came in between
    // the last empty pop and the test on running.
    for (auto& w : workers) w.join();
    while (auto m = results.pop(std::chrono::milliseconds(0))) take(std::move(*m));
    summary_.stopped = o_.stop.stop_requested();

    if (!summary_.stopped) {
        remove_gone();
        for (auto& [folder, album] : albums_)
            if (album.pending == 0) finish_album(folder);
    }
    // The identifications still to come (online): the scan waits for them,
    // a stop request ends the wait after the album being asked for.
    if (identifier.joinable()) {
        while (!summary_.stopped) {
            if (auto id = identified.pop(std::chrono::milliseconds(100))) {
                take(*id);
                continue;
            }
            if (o_.stop.stop_requested()) break;
            // The flag is set after the last push, and this test follows an empty pop; a push in
            // between is caught by the drain after the join.
            if (identifier_done) break;
            report(false);
        }
        identifier.request_stop();
        identifier.join();
        while (auto id = identified.pop(std::chrono::milliseconds(0))) take(*id);
    }
    summary_.stopped = o_.stop.stop_requested();
    report(true);
    return summary_;
}

}  // namespace

ScanSummary scan(const ScanOptions& options) { return Scan(options).run(); }

}  // namespace collection
