/*
 * Turns the argument list into an OvraOptions, or into an exit status once help or a usage error
 * has been printed. build ties flags straight to the options structure, while most options that
 * carry a value land in Values first. After a successful parse, parse_args copies those into
 * optionals only if they were given, so "absent" stays distinct from "empty". CLI11 reports help
 * and errors alike by throwing, and the one catch block prints the text and picks the status.
 */
#include "redudedid/parse_args.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <sstream>

#include "redudedid/ovra_global.h"
#include "redudedid/out_messages.h"

namespace redudedid {

// "tb" is accepted because it stands in "htbwa" at position 1; "hb" is refused because its letters
// are not adjacent there, and "th" because of its order. The empty string needs its own test, as
// find would report it at position 0.
bool valid_tables_value(const std::string& value) {
    return !value.empty() && std::string_view("htbwa").find(value) != std::string_view::npos;
}

namespace {

const char* kQueryHelp =
    "query the database. Options: [-q] [-q top #nr] [-q worst #nr] \n"
    "[-q top_alb #nr] [-q worst_alb #nr] [-q top_art #nr #mt] \n"
    "[-q hist] [-q evol] [-q codec] \n"
    "[-q help]";

// Shown below the option list in the help. parse_args itself yields only 0 and 2; status 1 comes
// from the later steps of the run, so this text has to change along with them.
const char* kExitStatus =
    "Exit status:\n"
    "  0  done: every audio file found was measured (a folder without audio files\n"
    "     included), or the help, the version, a database command or query ran\n"
    "  1  something was not done: the path or the -o folder does not exist, -f on a\n"
    "     file that cannot be measured, a scan with \"- fail -\" lines, an analysis\n"
    "     action that failed or lacks its component, a database that cannot be read\n"
    "     or written, a database set-up that was refused, failed or cut short\n"
    "  2  the options were refused, or the path is a file and -f was not given (a\n"
    "     scan reads folders)";

// Options whose absence matters are parsed into plain values first.
struct Values {
    std::string out_dir;
    std::vector<std::string> query;
    std::string compress;
    std::string path_name;
    std::string plot_png;
};

// CLI11 keeps references to the fields of `o` and `v` and fills them during the parse, so both
// must stay in place until it is over. parse_args asks for some options by their long names, which
// must match the names registered here.
void build(CLI::App& app, OvraOptions& o, Values& v) {
    app.add_flag("-1,--disable_multithread", o.disable_multithread, "Disable the multi-Core mode");
    app.add_flag("-r,--recursive", o.recursive, "Scan recursively the subdirectories");
    app.add_flag("--skip", o.skip,
                 "Skip folders that already contain a ovra*.txt file; disabled if -a, -n, -o, or similar is set");
    app.add_flag("-a,--append", o.append,
                 "Append all results in a single file; it should be used in couple with -r");
    app.add_flag("-b,--basic_table", o.basic_table, "Write the resulting tables in the basic format");
    app.add_flag("-n,--turn_off_out", o.turn_off_out, "do not writes the output files");
    app.add_flag("-p,--print_std_out", o.print_std_out, "writes the full result on the std_out");
    // A value option given twice keeps its last value.
    app.add_option("-o,--outdir", v.out_dir, "Write the report files into the given directory")->take_last();
    // Bound directly to the options structure, unlike the other value options, because it has a
    // real default, "t", which capture_default_str also shows in the help.
    app.add_option("-t,--tables", o.out_tables,
                   "Select the output files to be written. h=html t=text b=bbcode w=mediawiki a=all_formats")
        ->check(CLI::Validator(
            [](std::string& v) {
                // For a CLI11 validator an empty string means the value is accepted; other text
                // becomes the error message.
                return valid_tables_value(v) ? std::string()
                                             : "the value must be a contiguous piece of \"htbwa\"";
            },
            "TEXT", "tables"))
        ->capture_default_str()
        ->take_last();
    app.add_flag("-f,--file", o.scan_file, "Compute the OVRA of a single file and exit");
    app.add_flag("--enable_database", o.enable_database, "Enable and create, if necessary, the local DR database");
    app.add_flag("--disable_database", o.disable_database, "Disable the local DR database");
    app.add_flag("--dump_database", o.dump_database, "Dump the local DR database");
    // Takes any number of words, none included. It goes on collecting until the next option, so in
    // "-q top 5 /music" the path becomes a third query word; a path has to stand before -q.
    app.add_option("-q,--query", v.query, kQueryHelp)->expected(0, -1);
    app.add_flag("-d,--dr_database", o.dr_database,
                 "Output file compatible with the DR database at " + dr_database_url());
    app.add_flag("--hist", o.histogram, "Plot the histogram of dynamic of a single file and exit");
    app.add_flag("--lev_hist", o.lev_histogram, "Plot the histogram of the saples levels of a single file and exit");
    app.add_flag("--spectrogram", o.spectrogram, "Plot the spectrogram of a single file and exit (beta)");
    app.add_flag("--plot_track", o.plot_track, "Plot the track of the given file and exit");
    app.add_flag("--plot_track_dst", o.plot_track_dst, "Plot the track in a cool manner of the given file and exit");
    // The word is stored as typed: "v" is not turned into "very_soft", so code that reads the
    // option must know both forms.
    app.add_option("--compress", v.compress,
                   "Perform the dynamic compression on a single file and exit, the resulting track will be "
                   "written in a temp directory")
        ->check(CLI::IsMember({"very_soft", "v", "soft", "s", "medium", "m", "hard", "h", "very_hard", "vh"}))
        ->take_last();
    app.add_flag("--dyn_vivacity", o.dynamic_vivacity,
                 "Plot the graph of the dynamic vivacity of a single audio file and exit");
    app.add_flag("--files_list", o.files_list,
                 "Reads a list of files and computes the DR of each file; if no files are specified, it reads "
                 "from STDIN");
    app.add_flag("--quiet", o.quiet, "Quiet mode");
    app.add_flag("-v,--version", o.version, "print the current version and exit");
    app.add_flag("--tag", o.tag, "Write the DR to the tag of the input files");
    app.add_option("--plot_png", v.plot_png,
                   "Draw the plots off-screen and save each as a PNG file instead of opening a window; "
                   "with several plot options the action's name is added to the file name")
        ->take_last();
    // Without leading dashes CLI11 treats this as a positional argument. It is not required; the
    // run uses the current folder when it is absent.
    app.add_option("path_name", v.path_name);
}

// The program's base name, as the usage line shows it.
std::string program_name(const std::vector<std::string>& args) {
    // "/usr/bin/redudedid" gives "redudedid". An empty or missing args[0], or one that ends in a
    // slash, falls back to the built-in name.
    if (args.empty() || args[0].empty()) return get_exe_name();
    const std::size_t slash = args[0].find_last_of('/');
    const std::string name = slash == std::string::npos ? args[0] : args[0].substr(slash + 1);
    return name.empty() ? get_exe_name() : name;
}

}  // namespace

ParseOutcome parse_args(const std::vector<std::string>& args) {
    OvraOptions o;
    CLI::App app("Compute the OVRA value of the audio files according to the algorithm "
                 "described by the Pleasurize Music Foundation "
                 "Visit: " + algorithm_url(),
                 program_name(args));
    Values values;
    build(app, o, values);
    app.footer(kExitStatus);

    ParseOutcome outcome;
    try {
        // CLI11 takes the arguments after the program name, last one first.
        std::vector<std::string> in;
        // The size test also covers an empty `args`, where begin() + 1 would be out of range. An
        // empty list parses as a call without options.
        if (args.size() > 1) in.assign(args.begin() + 1, args.end());
        std::reverse(in.begin(), in.end());
        app.parse(in);
    } catch (const CLI::ParseError& e) {
        // A request for help arrives here too, as an exception with exit code 0. exit() writes to
        // these two streams and returns the code without ending the process, so the text can go
        // through the meter's own output functions.
        std::ostringstream out, err;
        const int code = app.exit(e, out, err);
        if (!out.str().empty()) {
            std::string text = out.str();
            // print_out adds a line break of its own, so the one CLI11 ends with is taken off.
            if (text.back() == '\n') text.pop_back();
            print_out(text);
        }
        if (!err.str().empty()) {
            std::string text = err.str();
            if (text.back() == '\n') text.pop_back();
            // Errors go to standard error whatever the quiet mode.
            print_stderr(text);
        }
        // CLI11 has a separate code for each kind of error; they are all folded into 2. `options`
        // stays empty, which tells the caller that the run is over.
        outcome.status = code == 0 ? 0 : 2;
        return outcome;
    }
    // The count, not the text, decides: an option given with an empty value still sets its
    // optional.
    if (app.count("--outdir") > 0) o.out_dir = values.out_dir;
    if (app.count("--query") > 0) {
        // A bare -q leaves CLI11's one empty placeholder value.
        if (values.query.size() == 1 && values.query[0].empty()) values.query.clear();
        // After a bare -q this is an optional holding an empty list, which differs from no -q at
        // all.
        o.query = values.query;
    }
    if (app.count("--compress") > 0) o.compress = values.compress;
    if (app.count("--plot_png") > 0) o.plot_png = values.plot_png;
    if (app.count("path_name") > 0) o.path_name = values.path_name;
    // The move comes last, because until the parse is done `app` writes through its references
    // into `o`.
    outcome.options = std::move(o);
    return outcome;
}

}  // namespace redudedid
