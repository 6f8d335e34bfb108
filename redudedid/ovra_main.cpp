// The meter's command-line entry, one function per step.
#include "redudedid/ovra_main.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "common/terminal_text.h"
#include "redudedid/analysis/analysis_opt.h"
#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/number_format.h"
#include "redudedid/ovra_config.h"
#include "redudedid/ovra_global.h"
#include "redudedid/ovra_steps.h"
#include "redudedid/out_messages.h"
#include "redudedid/parse_args.h"
#include "redudedid/tags/tagger.h"

namespace fs = std::filesystem;

namespace redudedid {
namespace {

// The logger accepts debug records, then info and below are switched
// off for the whole process. Floating-point errors never trap in C++.
void start_logging() {
    init_log(LogLevel::debug);
    disable_log(LogLevel::info);
}

// --skip makes no sense when the reports go elsewhere or nowhere.
void clear_skip_when_redirected(OvraOptions& o) {
    if (o.skip && (o.append || o.out_dir || o.turn_off_out)) o.skip = false;
}

// The positional path made absolute (no link or ".." resolution), or
// the current folder; an empty argument names the current folder too.
std::optional<std::string> input_path(const OvraOptions& o) {
    std::error_code ec;
    const bool given = o.path_name && !o.path_name->empty();
    const fs::path p = given ? fs::absolute(fs::path(*o.path_name), ec) : fs::current_path(ec);
    if (ec) return std::nullopt;
    return p.string();
}

// With -f the path names a file, otherwise a folder (or a list of files).
bool check_input_path(const std::string& path, bool single_file) {
    std::error_code ec;
    if (fs::exists(fs::path(path), ec)) return true;
    print_msg(std::string("Error: The input ") + (single_file ? "file" : "directory") + " \"" +
              common::terminal_text(path) + "\" does not exist!");
    return false;
}

// A folder scan of a path that is a file would find no audio file in it
// and say so as if nothing were wrong; the user meant -f.
bool refuse_file_as_folder(const OvraOptions& o, const std::string& path) {
    std::error_code ec;
    if (o.scan_file || o.files_list || analysis_requested(o) || fs::is_directory(fs::path(path), ec)) return false;
    const std::string shown = common::terminal_text(path);
    print_stderr("Error: \"" + shown + "\" is a file, not a folder: a scan reads folders. To measure this one file, type:\n  " +
                 get_exe_name() + " -f \"" + shown + "\"");
    return true;
}

// A missing report folder (-o) ends the run after its message.
bool check_out_dir(const OvraOptions& o) {
    if (!o.out_dir) return true;
    std::error_code ec;
    if (fs::exists(fs::path(*o.out_dir), ec)) return true;
    print_msg("Error (-o): The target directory \"" + common::terminal_text(*o.out_dir) + "\"  does not exist!");
    return false;
}

// The path, then with -r every folder beneath it, depth first,
// siblings in name order; links to folders are not followed.
void walk(const fs::path& dir, std::vector<std::string>& out) {
    std::vector<fs::path> children;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (it->is_directory(ec2) && !it->is_symlink(ec2)) children.push_back(it->path());
    }
    std::sort(children.begin(), children.end());
    for (const fs::path& c : children) {
        out.push_back(c.string());
        walk(c, out);
    }
}

std::vector<std::string> folder_list(const std::string& path, bool recursive) {
    std::vector<std::string> list{path};
    std::error_code ec;
    if (recursive && fs::is_directory(fs::path(path), ec)) walk(fs::path(path), list);
    return list;
}

// Measures one file and prints its results; with --tag, write its DR
// tag as a folder scan would (a file that is not tagged ends the run with
// status 1).
int measure_single_file(const std::string& path, bool tag) {
    DynamicRangeMeter dr;
    if (!dr.scan_file(path) || dr.res_list.empty()) {
        print_msg("Error: invalid audio file");
        return 1;
    }
    const MeterTrackResult& r = dr.res_list.front();
    print_out("");
    print_out(common::terminal_text(fs::path(path).filename().string()) + " :");
    print_out("DR      = " + std::to_string(r.ovra.value_or(0)));
    print_out("Peak dB = " + format_fixed(r.dB_peak.value_or(0.0), 2));
    print_out("Rms dB  = " + format_fixed(r.dB_rms.value_or(0.0), 2));
    if (tag && !Tagger().tag_or_report(r, fs::path(path))) return 1;
    return 0;
}

int run(const std::vector<std::string>& args) {
    const auto start = std::chrono::steady_clock::now();
    ParseOutcome parsed = parse_args(args);
    if (!parsed.options) return parsed.status;
    OvraOptions& o = *parsed.options;
    if (o.version) {
        print_msg(ovra_version());
        return 0;
    }
    start_logging();
    reset_config_warnings();  // each run names a damaged settings file again
    if (auto status = parse_database_related(o)) return *status;
    clear_skip_when_redirected(o);
    const std::optional<std::string> path = input_path(o);
    if (!path) return 1;                                            // no current folder
    // A missing input or report folder ends the run after its message with
    // status 1: nothing was measured, and scripts must see the failure.
    if (!check_input_path(*path, o.scan_file)) return 1;
    if (refuse_file_as_folder(o, *path)) return 2;
    if (!check_out_dir(o)) return 1;
    if (o.quiet) set_quiet_msg();
    print_msg(common::terminal_text(*path));
    print_msg("");
    const std::vector<std::string> subdirs = folder_list(*path, o.recursive);
    if (auto status = run_analysis_opt(o, *path)) return *status;
    if (o.scan_file) return measure_single_file(*path, o.tag);
    return run_batch_scan(o, *path, subdirs, start);
}

}  // namespace

int ovra_main(const std::vector<std::string>& args) {
    try {
        return run(args);
    } catch (const std::exception& e) {
        // A broken settings file and other unexpected failures end the run, not the process.
        print_err(e.what());
        return 1;
    }
}

}  // namespace redudedid
