/*
 * Runs a scan into the index, reports its problems, then reads the index back and writes out the
 * albums under the requested folders. The signal handler only sets a flag; a watcher thread polls
 * it and turns it into a stop request, whose token the scan holds. A stopped scan returns before
 * the index is read back.
 */
#include "collection/cli/scan_command.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>

#include "collection/cli/commands.h"
#include "collection/cli/progress_line.h"
#include "collection/collection.h"

namespace collection::cli {
namespace {

volatile std::sig_atomic_t g_interrupted = 0;

// Does no more than a signal handler may: set the flag, or restore the default action and raise
// the signal again. Requesting the stop is left to the watcher thread.
extern "C" void on_interrupt(int signal) {
    if (g_interrupted) {  // a second Ctrl-C ends at once
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_interrupted = 1;
}

}  // namespace

int run_scan(const Options& o, const std::filesystem::path& index) {
    std::stop_source stop;
    std::signal(SIGINT, on_interrupt);
    std::signal(SIGTERM, on_interrupt);
    std::atomic<bool> over{false};
    std::jthread watcher([&] {
        while (!over) {
            if (g_interrupted) {
                stop.request_stop();
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });

    ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
    ScanOptions so;
    so.folders = o.folders;
    so.index = index;
    so.jobs = o.jobs;
    so.offline = o.offline;
    so.rescan = o.rescan;
    so.refresh_online = o.refresh_online;
    so.stop = stop.get_token();
    so.on_progress = [&](const ScanProgress& p) { progress.show(p); };
    ScanSummary summary;
    try {
        summary = scan(so);
    } catch (const IndexError& e) {
        // Set before returning, because the jthread joins when destroyed and its loop ends only on
        // this or on an interrupt.
        over = true;
        progress.clear();
        return index_failure(e);
    }
    over = true;
    progress.clear();
    bool errors = false;
    for (const ScanProblem& p : summary.problems) {
        say(p.path + ": " + p.message);
        errors = errors || p.error;
    }
    // 130 is the shell convention for SIGINT, 128 + 2.
    if (summary.stopped) {
        say("interrumpido: lo medido hasta ahora queda en el índice; la próxima exploración sigue desde ahí");
        return 130;
    }
    try {
        IndexReader reader(index);
        AlbumQuery q;
        // Without its tracks, an album would get a single row in the CSV.
        q.with_tracks = o.json || o.csv || o.html;
        std::vector<AlbumRow> albums;
        // The index may also hold albums from scans of other folders.
        for (AlbumRow& a : reader.albums(q))
            if (under(a.folder, o.folders)) albums.push_back(std::move(a));
        const bool written = write_outputs(o, albums);
        return written ? status_of(albums, errors) : 2;
    } catch (const IndexError& e) {
        return index_failure(e);
    }
}

}  // namespace collection::cli
