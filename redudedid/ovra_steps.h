// Steps of the command-line entry that live with the database, analysis and
// batch-scan code. Each returns the exit status when it finished the run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "redudedid/parse_args.h"

namespace redudedid {

// Database commands and the database check; a value ends the run with that status.
std::optional<int> parse_database_related(const OvraOptions& options);

// Single-file analysis actions; a value when an action ran (0) or a component
// was missing (1), nothing when no action was asked.
std::optional<int> run_analysis_opt(const OvraOptions& options, const std::string& path_name);

// The closing line of a scan in which `failed` files could not be measured,
// in place of "Success!".
std::string failures_summary(int failed, bool some_measured);

struct ScanOutcome;
// The closing lines of a scan whose tags, report files or database entries
// were not all written (empty when they were).
std::vector<std::string> handover_problems(const ScanOutcome& outcome);

// Folder-list or files-list scan with report files, the closing messages and
// the terminal reset; returns the exit status.
int run_batch_scan(const OvraOptions& options, const std::string& path_name,
                   const std::vector<std::string>& subdirlist,
                   std::chrono::steady_clock::time_point start);

}  // namespace redudedid
