// The batch steps of the command-line entry: the scan, its closing messages,
// the terminal reset and the news about the local database.
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "redudedid/batch/ovra_utils.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_config.h"
#include "redudedid/ovra_global.h"
#include "redudedid/ovra_steps.h"
#include "common/process.h"

namespace redudedid {

namespace {

// stty works on its standard input, which a child of ours never shares, so
// it is pointed at the controlling terminal; nothing to do without one.
void restore_terminal() {
    if (!::isatty(STDIN_FILENO)) return;
#if defined(__APPLE__)
    const char* device_flag = "-f";
#else
    const char* device_flag = "-F";
#endif
    common::process::Options opts;
    opts.timeout = std::chrono::seconds(5);
    common::process::run({"stty", device_flag, "/dev/tty", "sane"}, opts);
}

void database_news() {
    const std::string exe = get_exe_name();
    print_msg(" ");
    print_msg(" News ... News ... News ... News ... News  !!! ");
    print_msg(" Now there is the possibility to store all results in a database");
    print_msg(" If you want to enable this database execute the command:");
    print_msg("  > " + exe + " --enable_database ");
    print_msg(" for more details visit: " + documentation_url());
}

}  // namespace

std::string failures_summary(int failed, bool some_measured) {
    const std::string files = std::to_string(failed) + (failed == 1 ? " file" : " files");
    if (!some_measured) return "Failed: " + files + " could not be measured, and no other audio file was found";
    return "Done with errors: " + files + " could not be measured (see the \"- fail -\" lines)";
}

std::vector<std::string> handover_problems(const ScanOutcome& outcome) {
    const auto count = [](int n, const char* one, const char* many) {
        return std::to_string(n) + " " + (n == 1 ? one : many);
    };
    std::vector<std::string> lines;
    if (outcome.tag_failed > 0)
        lines.push_back("Done with errors: " + count(outcome.tag_failed, "file", "files") +
                        " could not be tagged (see the \"Not tagged\" lines)");
    if (outcome.reports_failed > 0)
        lines.push_back("Done with errors: " + count(outcome.reports_failed, "report file", "report files") +
                        " could not be written (see the \"File opening error\" lines)");
    if (outcome.albums_not_stored > 0)
        lines.push_back("Done with errors: " + count(outcome.albums_not_stored, "album", "albums") +
                        " could not be stored in the local DR database");
    return lines;
}

int run_batch_scan(const OvraOptions& options, const std::string& path_name,
                   const std::vector<std::string>& subdirlist, std::chrono::steady_clock::time_point /*start*/) {
    std::optional<std::string> out_dir = options.out_dir;
    if (options.append && !out_dir) out_dir = path_name;

    const ScanOutcome outcome =
        options.files_list
            ? scan_files_list(options.path_name ? std::optional<std::string>(path_name) : std::nullopt, options, out_dir)
            : scan_dir_list(subdirlist, options, out_dir);

    char elapsed[64];
    std::snprintf(elapsed, sizeof elapsed, "%.2f", outcome.elapsed);
    const std::vector<std::string> problems = handover_problems(outcome);
    if (outcome.failed > 0 || (outcome.success && !problems.empty())) {
        // Not a success: the lines above say which files and why.
        if (outcome.failed > 0) print_msg(failures_summary(outcome.failed, outcome.success));
        for (const std::string& line : problems) print_msg(line);
        print_msg(std::string("Elapsed time: ") + elapsed + " sec");
    } else if (outcome.success) {
        print_msg("Success!");
        print_msg(std::string("Elapsed time: ") + elapsed + " sec");
    } else {
        for (const std::string& line : problems) print_msg(line);
        const std::string exe = get_exe_name();
        print_msg("No audio files found\n");
        print_msg(" Usage: " + exe + " [options] path_name \n\nfor more details type \n" + exe + " --help\n");
    }
    restore_terminal();
    if (!outcome.success && !database_exists()) database_news();
    // 0 only when every audio file found was measured and everything asked
    // of the results (tags, reports, database) was done.
    return outcome.failed > 0 || outcome.unreadable_list || !problems.empty() ? 1 : 0;
}

}  // namespace redudedid
