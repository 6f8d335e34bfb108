/*
 * Measures albums and hands over the results. The folder scan builds a fresh meter for each
 * folder, while the list scan feeds its paths to one meter; both pass a meter with at least one
 * measured track to write_results, which settles the target folder, prints the table when asked,
 * stores the album in the database and writes one file per chosen format. One RunReports object
 * lives through the whole run, so name clashes are noticed across albums and one fallback folder
 * serves them together. Failed reports, tags and database entries are counted in ScanOutcome and
 * do not stop the run.
 */
#include "redudedid/batch/ovra_utils.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>

#include "common/terminal_text.h"
#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_config.h"
#include "redudedid/batch/write_dr.h"
#include "redudedid/batch/write_dr_database.h"
#include "redudedid/support/thread_count.h"
#include "redudedid/tables/table.h"
#include "redudedid/tags/tagger.h"

namespace redudedid {

namespace fs = std::filesystem;

namespace {

// The steady clock is not moved by changes of the system time, so the elapsed seconds stay right
// during a long scan.
double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string temp_folder() {
    std::error_code ec;
    // The error_code form does not throw; if the configured temporary path is not an existing
    // folder, /tmp is used.
    const fs::path p = fs::temp_directory_path(ec);
    return ec ? std::string("/tmp") : p.string();
}

// Folder and file names from outside, made safe for the terminal.
std::string shown(const std::string& text) { return common::terminal_text(text); }

// A target that is not a folder (the list file itself, with --files_list -a)
// cannot take report files either.
bool writable(const std::string& dir) {
    // A folder that does not exist gives false here, so it counts as not writable; it is not
    // created.
    std::error_code ec;
    return !dir.empty() && fs::is_directory(fs::path(dir), ec) && ::access(dir.c_str(), W_OK) == 0;
}

// The letter 't' has no case of its own and lands in the default. A format added to
// selected_reports without a case here would come out as plain text.
std::unique_ptr<Table> table_for(char letter) {
    switch (letter) {
        case 'b': return std::make_unique<BBcodeTable>();
        case 'h': return std::make_unique<HtmlTable>();
        case 'w': return std::make_unique<MediaWikiTable>();
        default: return std::make_unique<TextTable>();
    }
}

// The length test must come first, since size() - 4 would wrap around for a very short name. The
// shortest match is "ovra.txt" with exactly 8 characters; "ovra-DR7.txt" matches as well,
// "ovra.html" does not.
bool glob_ovra_txt(const std::string& name) {
    return name.size() >= 8 && name.compare(0, 4, "ovra") == 0 && name.compare(name.size() - 4, 4, ".txt") == 0;
}

void attention_block(const std::string& target, const std::string& tmp) {
    const std::string rule = std::string(63, '-') + " ";
    print_msg(rule);
    print_msg("- ATTENTION !");
    print_msg("- You do not have the write permission for the directory: " + shown(target) + " ");
    print_msg("- The result files will be written in the tmp dir: " + shown(tmp) + " ");
    print_msg(rule);
}

}  // namespace

std::string file_name_part(const std::string& folder_name) {
    std::string out;
    // The bytes are taken as unsigned: as negative signed chars, the bytes of a UTF-8 letter would
    // fall below 0x20 and turn into underscores.
    for (unsigned char c : folder_name) {
        const bool reserved = c < 0x20 || c == 0x7f || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) !=
                                                           std::string_view::npos;
        out += reserved ? '_' : static_cast<char>(c);
    }
    // No leading dot (a hidden file) and no trailing dots or blanks.
    const auto first = out.find_first_not_of(". ");
    // A name made only of dots and blanks, such as "..", has no character to keep; it becomes
    // empty here and "album" at the end.
    const auto last = out.find_last_not_of(". ");
    out = first == std::string::npos ? std::string() : out.substr(first, last - first + 1);
    constexpr std::size_t kLongest = 100;  // bytes; a cut inside a UTF-8 sequence is moved back
    if (out.size() > kLongest) {
        // With a three-byte character in bytes 99 to 101, out[100] is a continuation byte, so the
        // cut moves to 99, the character's first byte, and resize drops it whole. Reading out[cut]
        // is in range because the size is above 100.
        std::size_t cut = kLongest;
        while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
        out.resize(cut);
    }
    return out.empty() ? std::string("album") : out;
}

// The last dot splits the name: "ovra.html" and "Live" give "ovra (Live).html". Without a dot the
// label simply goes at the end.
std::string report_name_with_album(const std::string& name, const std::string& album_label) {
    const auto dot = name.rfind('.');
    const std::string stem = dot == std::string::npos ? name : name.substr(0, dot);
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot);
    return stem + " (" + album_label + ")" + ext;
}

// Paths are compared as normalised text, so "/out/./ovra.html" and "/out/ovra.html" are one file.
// The disk is not asked, which is why files of earlier runs do not count as taken. claim and share
// must build their keys in the same way.
bool RunReports::taken(const std::string& dir, const std::string& name) const {
    return written_.count((fs::path(dir) / name).lexically_normal().string()) > 0;
}

std::string RunReports::claim(const std::string& dir, const std::string& name, const std::string& album_dir) {
    std::string chosen = name;
    if (taken(dir, chosen)) {
        // For three albums in folders called Live, all with DR7 and one target folder, the names
        // are "ovra-DR7.txt", "ovra-DR7 (Live).txt" and "ovra-DR7 (Live 2).txt". The number starts
        // at 2 because the plain label stands for the first clash.
        const std::string label = file_name_part(fs::path(album_dir).lexically_normal().filename().string());
        chosen = report_name_with_album(name, label);
        for (int n = 2; taken(dir, chosen); ++n) chosen = report_name_with_album(name, label + " " + std::to_string(n));
    }
    written_.insert((fs::path(dir) / chosen).lexically_normal().string());
    return chosen;
}

void RunReports::share(const std::string& dir, const std::string& name) {
    written_.insert((fs::path(dir) / name).lexically_normal().string());
}

std::string RunReports::fallback_folder(std::string& error) {
    if (!fallback_.empty()) return fallback_;
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and templ
    // holds the real path afterwards.
    std::string templ = (fs::path(temp_folder()) / "redudedid-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) {  // mode 0700
        // fallback_ stays empty on failure, so the next call tries again instead of remembering
        // the error.
        error = std::strerror(errno);
        return {};
    }
    fallback_ = templ;
    return fallback_;
}

int scan_thread_cnt(const OvraOptions& options) { return options.disable_multithread ? 1 : get_thread_cnt(); }

std::vector<ReportFile> selected_reports(const std::string& tables, int album_dr) {
    // An 'a' anywhere in the value selects all four formats. Otherwise each letter is looked up by
    // itself: "ht" gives the text report and then the HTML one, and unknown letters are ignored.
    const bool all = tables.find('a') != std::string::npos;
    std::vector<ReportFile> out;
    const auto add = [&](char letter, std::string name) {
        if (all || tables.find(letter) != std::string::npos) out.push_back({letter, std::move(name)});
    };
    add('b', "ovra_bbcode.txt");
    // Only this name carries the album's value, so albums of different DR do not clash in a shared
    // folder; the other three names are fixed and clash from the second album on.
    add('t', "ovra-DR" + std::to_string(album_dr) + ".txt");
    add('h', "ovra.html");
    add('w', "ovra_mediawiki.txt");
    return out;
}

std::vector<std::string> skip_matches(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A folder that cannot be opened sets ec and ends the loop at once, so it yields no names and
    // is not skipped.
    for (fs::directory_iterator it(fs::path(dir), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (glob_ovra_txt(name)) names.push_back(name);
    }
    // Directory iteration has no defined order; sorting makes the skip message repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

std::string quoted_name(const std::string& name) {
    const bool single = name.find('\'') != std::string::npos;
    const bool dbl = name.find('"') != std::string::npos;
    // Double quotes are chosen only when they save an escape: it's becomes "it's", but a name
    // holding both kinds is put in single quotes with its single quotes escaped.
    const char quote = single && !dbl ? '"' : '\'';
    std::string out(1, quote);
    for (char c : name) {
        if (c == '\\' || c == quote) out += '\\';
        out += c;
    }
    return out + quote;
}

std::string skip_message(const std::string& dir, const std::vector<std::string>& names) {
    std::string list = "[";
    for (std::size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + quoted_name(names[i]);
    list += "]";
    return "# Skipping \"" + shown(dir) + "\", because " + shown(list) + " found.";
}

std::vector<std::string> read_files_list(std::istream& in, const std::string& cwd) {
    std::vector<std::string> paths;
    std::string line;
    while (std::getline(in, line)) {
        // The set includes the carriage return, so lists with Windows line ends work. Leading
        // blanks are kept as part of the path.
        const auto end = line.find_last_not_of(" \t\r\n\f\v");
        if (end == std::string::npos) continue;  // a blank line names nothing
        line.erase(end + 1);
        const fs::path p(line);
        paths.push_back((p.is_absolute() ? p : fs::path(cwd) / p).string());
    }
    return paths;
}

// The order of steps matters: the target folder is settled first, printing follows, then the exit
// for -n, and only after that the database and the files. Without a run, a local RunReports is
// used, so names are then compared within this one call.
WriteProblems write_results(DynamicRangeMeter& dr, const OvraOptions& options,
                            const std::optional<std::string>& out_dir, const std::string& cur_dir, RunReports* run) {
    RunReports own;
    RunReports& reports = run ? *run : own;
    WriteProblems problems;
    const bool ext_table = !options.basic_table;
    std::string target = out_dir ? *out_dir : cur_dir;
    print_msg("DR = " + std::to_string(dr.ovra));

    std::string fallback_error;
    if (!writable(target)) {
        // Nothing is written with -n: no folder is made for it.
        const std::string fallback = options.turn_off_out ? std::string() : reports.fallback_folder(fallback_error);
        attention_block(target, fallback.empty() ? temp_folder() : fallback);
        // The target is now empty with -n or when no fallback folder could be made. The first case
        // returns before the target is used; the second is caught inside the loop, where each
        // selected report counts as failed.
        target = fallback;
    }
    // Printing comes before the -n exit, so the table can be shown without a file being written.
    if (options.print_std_out) {
        TextTable tm;
        fwrite_dr(dr, "", tm, ext_table, true);
    }
    // This exit also keeps the album out of the local database, and it returns with no problems
    // noted.
    if (options.turn_off_out) return problems;

    problems.database = !write_to_local_database(dr);

    std::string names;
    std::vector<std::string> written;
    // A files list has no current folder, so its album label comes from the meter's own dir_name.
    const std::string album_dir = cur_dir.empty() ? dr.dir_name : cur_dir;
    for (const ReportFile& f : selected_reports(options.out_tables, dr.ovra)) {
        std::string name = f.name;
        if (target.empty()) {  // not even a folder of our own could be made
            names += " " + name + " ";
            print_msg("File opening error [" + name + "]: no folder for the reports: " + fallback_error);
            ++problems.reports;
            continue;
        }
        if (options.append) reports.share(target, name);  // -a: one file gathers the albums
        else name = reports.claim(target, name, album_dir);
        names += " " + name + " ";
        auto tm = table_for(f.letter);
        const std::string path = (fs::path(target) / name).string();
        // An absent result arises only when printing, and std_out is false here, so value_or just
        // unwraps the answer.
        if (fwrite_dr(dr, path, *tm, ext_table, false, options.append, options.dr_database).value_or(false))
            written.push_back(path);
        else
            ++problems.reports;
    }
    print_msg("");
    print_msg("- The full result has been written in the files: " + shown(names));
    print_msg("- located in the directory: ");
    print_msg(shown(target));
    for (const std::string& path : written) print_msg("- report: " + shown(path));
    print_msg("");
    return problems;
}

ScanOutcome scan_dir_list(const std::vector<std::string>& subdirlist, const OvraOptions& options,
                          const std::optional<std::string>& out_dir) {
    const auto start = std::chrono::steady_clock::now();
    ScanOutcome outcome;
    const int threads = scan_thread_cnt(options);
    RunReports reports;
    Tagger tagger;
    for (const std::string& dir : subdirlist) {
        print_msg("\n" + std::string(60, '-') + " ");
        if (options.skip) {
            const auto names = skip_matches(dir);
            if (!names.empty()) {
                print_msg(skip_message(dir, names));
                continue;
            }
        }
        DynamicRangeMeter dr;
        dr.write_to_local_db(db_is_enabled());
        print_msg("> Scan Dir: " + shown(dir) + " \n");
        outcome.count = dr.scan_mp(dir, threads);
        // Added before the count test, so that failures in a folder without a single measured
        // track still reach the final result.
        outcome.failed += static_cast<int>(dr.failed_files.size());
        if (options.tag) tagger.write_dr_tags(dr);
        // count is overwritten for each folder, whereas success, once set, stays set for the run.
        if (outcome.count < 1) continue;
        outcome.success = true;
        const WriteProblems problems = write_results(dr, options, out_dir, dir, &reports);
        outcome.reports_failed += problems.reports;
        outcome.albums_not_stored += problems.database ? 1 : 0;
    }
    // One tagger serves all the folders, so its failures are read once, after the last of them.
    outcome.tag_failed = tagger.failed();
    outcome.elapsed = seconds_since(start);
    return outcome;
}

ScanOutcome scan_files_list(const std::optional<std::string>& input_file, const OvraOptions& options,
                            const std::optional<std::string>& out_dir) {
    const auto start = std::chrono::steady_clock::now();
    ScanOutcome outcome;
    RunReports reports;
    // Without -o the reports of a list go to the run's own temporary folder.
    std::string fallback_error;
    // If the folder cannot be made, this is empty; write_results treats an empty target as not
    // writable, asks for the fallback again and reports that error itself.
    const std::string report_dir = out_dir ? *out_dir : reports.fallback_folder(fallback_error);

    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    std::vector<std::string> paths;
    if (input_file) {
        std::ifstream in(*input_file);
        // On Linux, opening a folder as a stream can succeed, so the stream's state alone would
        // not reveal that the path is no list file.
        if (!in || fs::is_directory(fs::path(*input_file), ec)) {
            print_err("Unable to read the files list \"" + shown(*input_file) + "\"");
            outcome.unreadable_list = true;
            outcome.elapsed = seconds_since(start);
            return outcome;
        }
        paths = read_files_list(in, cwd);
    } else {
        paths = read_files_list(std::cin, cwd);
    }

    DynamicRangeMeter dr;
    dr.write_to_local_db(db_is_enabled());
    // No folder is given: the paths alone make up the album.
    outcome.count = dr.scan_mp(std::nullopt, scan_thread_cnt(options), paths);
    outcome.failed = static_cast<int>(dr.failed_files.size());
    if (outcome.count >= 1) {
        outcome.success = true;
        const WriteProblems problems = write_results(dr, options, report_dir, "", &reports);
        outcome.reports_failed += problems.reports;
        outcome.albums_not_stored += problems.database ? 1 : 0;
    }
    // This stands outside the count test, so the tagger is called even when no track was measured.
    // It gets the paths too, as the meter was given no folder.
    if (options.tag) {
        Tagger tagger;
        tagger.write_dr_tags(dr, paths);
        outcome.tag_failed = tagger.failed();
    }
    outcome.elapsed = seconds_since(start);
    return outcome;
}

}  // namespace redudedid
