// The meter's command-line options.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace redudedid {

struct OvraOptions {
    bool disable_multithread = false;  // -1
    bool recursive = false;            // -r
    bool skip = false;
    bool append = false;               // -a
    bool basic_table = false;          // -b
    bool turn_off_out = false;         // -n
    bool print_std_out = false;        // -p
    std::optional<std::string> out_dir;  // -o
    std::string out_tables = "t";      // -t, a contiguous piece of "htbwa"
    bool scan_file = false;            // -f
    bool enable_database = false;
    bool disable_database = false;
    bool dump_database = false;
    std::optional<std::vector<std::string>> query;  // -q, possibly with no words
    bool dr_database = false;          // -d
    bool histogram = false;            // --hist
    bool lev_histogram = false;        // --lev_hist
    bool spectrogram = false;
    bool plot_track = false;
    bool plot_track_dst = false;
    std::optional<std::string> compress;  // very_soft, v, soft, s, medium, m, hard, h, very_hard, vh
    bool dynamic_vivacity = false;     // --dyn_vivacity
    bool files_list = false;
    bool quiet = false;
    bool version = false;              // -v
    bool tag = false;
    std::optional<std::string> path_name;
    std::optional<std::string> plot_png;  // --plot_png FILE: save plots as PNG instead of a window
};

// Outcome of parsing: either options, or the run ends with `status` after
// the help (status 0) or a usage error (status 2) has been printed.
struct ParseOutcome {
    std::optional<OvraOptions> options;
    int status = 0;
};

// args[0] is the program name. Prints help and usage errors itself (help on
// the output stream, errors on standard error) and never exits the process.
ParseOutcome parse_args(const std::vector<std::string>& args);

// True when `value` is a non-empty contiguous piece of "htbwa".
bool valid_tables_value(const std::string& value);

}  // namespace redudedid
