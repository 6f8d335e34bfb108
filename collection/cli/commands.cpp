/*
 * Parses the command line and carries out the requests that need only the index, turning each
 * outcome into an exit status. A review or list request runs at once and fills the status;
 * otherwise the status stays empty and the caller goes on to a scan. Listing reads the albums,
 * writes the exports and the terminal report, then derives the status from those same albums.
 * Index errors are caught in both paths, reported on standard error and become 2.
 */
#include "collection/cli/commands.h"

#include <fstream>
#include <iostream>

#include "collection/exports/terminal_report.h"
#include "common/terminal_text.h"

namespace collection::cli {

void say(const std::string& text) { std::cerr << "pellora-scan: " << common::terminal_text(text) << "\n"; }

int index_failure(const IndexError& e) {
    say(e.what());
    return 2;
}

bool under(const std::string& folder, const std::vector<std::string>& roots) {
    // Each root is copied because its trailing slashes are trimmed: "/music/" is compared as
    // "/music".
    for (std::string r : roots) {
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        // The added slash stops a sibling from matching: with root "/music", "/music/a" is below
        // it but "/music2" is not.
        if (folder == r || folder.compare(0, r.size() + 1, r == "/" ? r : r + "/") == 0) return true;
    }
    return false;
}

bool write_outputs(const Options& o, const std::vector<AlbumRow>& albums) {
    bool ok = true;
    auto to_file = [&](const std::string& path, auto write) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        if (out) write(out, albums);
        // One check covers a file that did not open and a write that failed. The failure is only
        // noted, so the remaining outputs are still written.
        if (!out) {
            say("no se pudo escribir " + path);
            ok = false;
        }
    };
    if (o.csv) to_file(*o.csv, [](std::ostream& out, const auto& a) { write_csv(out, a); });
    if (o.html) to_file(*o.html, [](std::ostream& out, const auto& a) { write_html(out, a); });
    // JSON lines replace the attention list and summary on standard output, which keeps that
    // stream parseable.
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
    // Errors outrank flags: one album with an error and another needing attention give 2, not 1.
    return errors ? 2 : flagged ? 1 : 0;
}

int run_list(const Options& o, const std::filesystem::path& index) {
    try {
        IndexReader reader(index);
        AlbumQuery q;
        // Tracks are requested only when an export is; the plain terminal report does without
        // them.
        q.with_tracks = o.json || o.csv || o.html;
        if (o.only == "suspicious") q.filter = AlbumFilter::suspicious;
        if (o.only == "better-pressing") q.filter = AlbumFilter::better_pressing;
        if (o.only == "errors") q.filter = AlbumFilter::errors;
        const auto albums = reader.albums(q);
        const bool written = write_outputs(o, albums);
        // A failed export gives 2 whatever the albums say. Otherwise only the albums that passed
        // the filter count, so an error in one left out does not show in the status.
        return written ? status_of(albums, false) : 2;
    } catch (const IndexError& e) {
        return index_failure(e);
    }
}

int run_review(const Options& o, const std::filesystem::path& index) {
    try {
        // Needs one of the two options set, which start() checks before calling; review wins when
        // both are.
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

Start start(int argc, char** argv) {
    Start s;
    const Parsed parsed = parse_options(argc, argv);
    if (parsed.exit_status) {
        (*parsed.exit_status == 0 ? std::cout : std::cerr) << parsed.text;
        s.status = parsed.exit_status;
        return s;
    }
    s.options = parsed.options;
    s.index = s.options.index ? std::filesystem::path(*s.options.index) : default_index_path();
    // A review comes before a list when both are given.
    if (s.options.review || s.options.unreview) s.status = run_review(s.options, s.index);
    else if (s.options.list) s.status = run_list(s.options, s.index);
    return s;
}

}  // namespace collection::cli
