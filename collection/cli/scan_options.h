// The command line of pellora-scan: its options, parsed.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace collection::cli {

struct Options {
    std::vector<std::string> folders;
    bool json = false;
    std::optional<std::string> csv;
    std::optional<std::string> html;
    bool list = false;
    std::optional<std::string> only;  // suspicious, better-pressing, errors
    bool offline = false;
    int jobs = 0;
    bool rescan = false;
    bool refresh_online = false;
    std::optional<std::string> index;
    std::optional<std::string> review;
    std::optional<std::string> note;
    std::optional<std::string> unreview;
};

// What parsing decided: run with the options, or end at once with a status
// after printing `text` (help, version: standard output; an error: standard
// error).
struct Parsed {
    Options options;
    std::optional<int> exit_status;
    std::string text;
};

Parsed parse_options(int argc, char** argv);

}  // namespace collection::cli
