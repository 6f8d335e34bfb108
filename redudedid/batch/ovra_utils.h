// Batch work of the meter's command line: folders, folder trees and files
// lists measured as albums, with their report files and DR tags, and the
// number of worker threads a scan uses.
#pragma once

#include <istream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "redudedid/parse_args.h"

namespace redudedid {

class DynamicRangeMeter;

// What went wrong while an album's results were handed over.
struct WriteProblems {
    int reports = 0;        // report files that could not be written
    bool database = false;  // the album could not be stored in the local database
};

struct ScanOutcome {
    bool success = false;   // some album was measured
    double elapsed = 0.0;   // seconds
    int count = 0;          // tracks of the last album measured
    int failed = 0;         // audio files of the whole run that could not be measured
    bool unreadable_list = false;  // the files list itself could not be read
    int tag_failed = 0;     // measured files whose DR tag could not be written
    int reports_failed = 0; // report files that could not be written
    int albums_not_stored = 0;  // albums the local database did not take
};

// The report files written so far in one run. A later album that wants a
// name already written gets its folder's name added instead of overwriting
// the earlier report; files of earlier runs are replaced as before.
class RunReports {
public:
    // The file name to use in `dir` for a report called `name` of the album
    // in the folder `album_dir`, and notes it as written.
    std::string claim(const std::string& dir, const std::string& name, const std::string& album_dir);
    // Notes a file that is appended to, not replaced (-a): albums share it.
    void share(const std::string& dir, const std::string& name);

    // The folder of this run for reports whose own folder is not writable:
    // made on first use under the system's temporary folder, readable by
    // the user alone, so that no other user can plant links or files among
    // the reports. Empty, with `error` set, when it cannot be made.
    std::string fallback_folder(std::string& error);

private:
    bool taken(const std::string& dir, const std::string& name) const;
    std::set<std::string> written_;
    std::string fallback_;
};

// `name` with the album's label added before its extension:
// "ovra-DR7.txt" and "Live: 1979" give "ovra-DR7 (Live_ 1979).txt".
std::string report_name_with_album(const std::string& name, const std::string& album_label);
// A folder's name made safe as part of a file name (no separators, control
// or reserved characters); "album" when nothing is left.
std::string file_name_part(const std::string& folder_name);

// Each folder as one album; `out_dir` is the report folder of -o (or the
// scanned path with -a), absent to write each album's reports beside it.
ScanOutcome scan_dir_list(const std::vector<std::string>& subdirlist, const OvraOptions& options,
                          const std::optional<std::string>& out_dir);

// The paths of a list file (standard input when absent) as one album.
ScanOutcome scan_files_list(const std::optional<std::string>& input_file, const OvraOptions& options,
                            const std::optional<std::string>& out_dir);

// The report files of one measured album, in the order b, t, h, w, and its
// entry in the local database. `run` keeps the names written earlier in the
// same run and its fallback folder (a fresh one when absent).
WriteProblems write_results(DynamicRangeMeter& dr, const OvraOptions& options,
                            const std::optional<std::string>& out_dir, const std::string& cur_dir,
                            RunReports* run = nullptr);

// --- pieces of the above, kept pure for their tests -----------------------

// Worker threads for a scan: 1 with -1, else get_thread_cnt().
int scan_thread_cnt(const OvraOptions& options);

// One report file: its format letter and its name.
struct ReportFile {
    char letter;
    std::string name;
};
// The selected formats of a -t value ("a" selects all), always in the order b, t, h, w.
std::vector<ReportFile> selected_reports(const std::string& tables, int album_dr);

// Names of the folder's entries that match ovra*.txt, sorted; subfolders are not searched.
std::vector<std::string> skip_matches(const std::string& dir);
// "# Skipping "<dir>", because ['a', 'b'] found."
std::string skip_message(const std::string& dir, const std::vector<std::string>& names);
// A name in single quotes, or in double quotes when it holds a single quote.
std::string quoted_name(const std::string& name);

// One path a line, trailing white space removed, blank lines dropped, each
// made absolute against `cwd`.
std::vector<std::string> read_files_list(std::istream& in, const std::string& cwd);

}  // namespace redudedid
