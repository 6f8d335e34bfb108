// pellora-scan: measures whole folders of music into the collection's index
// and says which albums deserve attention. Exit status: 0 when everything
// was measured and nothing unreviewed is flagged, 1 when something is
// flagged, 2 on errors (a file or folder that could not be read, bad
// options, the index busy or unreadable), 130 when interrupted.
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "collection/cli/progress_line.h"
#include "collection/cli/scan_options.h"
#include "collection/collection.h"
#include "collection/exports/terminal_report.h"
#include "common/terminal_text.h"

namespace {

using namespace collection;

volatile std::sig_atomic_t g_interrupted = 0;

extern "C" void on_interrupt(int signal) {
    if (g_interrupted) {  // a second Ctrl-C ends at once
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    g_interrupted = 1;
}

void say(const std::string& text) { std::cerr << "pellora-scan: " << common::terminal_text(text) << "\n"; }

int index_failure(const IndexError& e) {
    say(e.what());
    return 2;
}

bool under(const std::string& folder, const std::vector<std::string>& roots) {
    for (std::string r : roots) {
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        if (folder == r || folder.compare(0, r.size() + 1, r == "/" ? r : r + "/") == 0) return true;
    }
    return false;
}

// Writes the requested exports; false when a file could not be written.
bool write_outputs(const cli::Options& o, const std::vector<AlbumRow>& albums) {
    bool ok = true;
    auto to_file = [&](const std::string& path, auto write) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) write(out, albums);
        if (!out) {
            say("no se pudo escribir " + path);
            ok = false;
        }
    };
    if (o.csv) to_file(*o.csv, [](std::ostream& out, const auto& a) { write_csv(out, a); });
    if (o.html) to_file(*o.html, [](std::ostream& out, const auto& a) { write_html(out, a); });
    if (o.json) {
        write_json_lines(std::cout, albums);
    } else {
        write_attention(std::cout, albums);
        std::cout << summary_line(albums) << std::endl;
    }
    return ok;
}

int status_of(const std::vector<AlbumRow>& albums, bool errors) {
    bool flagged = false;
    for (const AlbumRow& a : albums) {
        if (a.has_flag("error")) errors = true;
        if (a.needs_attention()) flagged = true;
    }
    return errors ? 2 : flagged ? 1 : 0;
}

int run_list(const cli::Options& o, const std::filesystem::path& index) {
    try {
        IndexReader reader(index);
        AlbumQuery q;
        q.with_tracks = o.json || o.csv || o.html;
        if (o.only == "suspicious") q.filter = AlbumFilter::suspicious;
        if (o.only == "better-pressing") q.filter = AlbumFilter::better_pressing;
        if (o.only == "errors") q.filter = AlbumFilter::errors;
        const auto albums = reader.albums(q);
        const bool written = write_outputs(o, albums);
        return written ? status_of(albums, false) : 2;
    } catch (const IndexError& e) {
        return index_failure(e);
    }
}

int run_review(const cli::Options& o, const std::filesystem::path& index) {
    try {
        const std::string folder = o.review ? *o.review : *o.unreview;
        const bool known = o.review ? mark_reviewed(index, folder, o.note.value_or("")) : unmark_reviewed(index, folder);
        if (!known) {
            say("el índice no conoce el álbum " + folder);
            return 2;
        }
        return 0;
    } catch (const IndexError& e) {
        return index_failure(e);
    }
}

int run_scan(const cli::Options& o, const std::filesystem::path& index) {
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

    cli::ProgressLine progress(stderr, ::isatty(STDERR_FILENO) == 1);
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
    if (summary.stopped) {
        say("interrumpido: lo medido hasta ahora queda en el índice; la próxima exploración sigue desde ahí");
        return 130;
    }
    try {
        IndexReader reader(index);
        AlbumQuery q;
        q.with_tracks = o.json || o.csv || o.html;
        std::vector<AlbumRow> albums;
        for (AlbumRow& a : reader.albums(q))
            if (under(a.folder, o.folders)) albums.push_back(std::move(a));
        const bool written = write_outputs(o, albums);
        return written ? status_of(albums, errors) : 2;
    } catch (const IndexError& e) {
        return index_failure(e);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const cli::Parsed parsed = cli::parse_options(argc, argv);
    if (parsed.exit_status) {
        (*parsed.exit_status == 0 ? std::cout : std::cerr) << parsed.text;
        return *parsed.exit_status;
    }
    const cli::Options& o = parsed.options;
    const std::filesystem::path index = o.index ? std::filesystem::path(*o.index) : default_index_path();
    if (o.review || o.unreview) return run_review(o, index);
    if (o.list) return run_list(o, index);
    return run_scan(o, index);
}
