// Child processes with a time limit and pipes of their own.
//
// The programs decode and probe audio in-process; what still runs as a
// child (the meter's reset of the terminal, the tests' ffmpeg, sox and
// metaflac) goes through `process::run`: the child's descriptors 0-2 are
// fresh pipes (or /dev/null), so a redirection of the parent's own
// descriptors never reaches it; both output pipes are drained together, so
// a chatty child can never block; and the child is killed and reaped when
// the time limit passes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace common::process {

struct Result {
    bool started = false;    // false: the program could not be started
    bool timed_out = false;  // the limit passed; the child was killed and reaped
    int exit_code = -1;      // exit status when the child exited normally
    int term_signal = 0;     // the signal that ended it, if any
    std::string out;         // standard output (empty when streamed)
    std::string err;         // standard error, at most the first 1 MiB

    bool ok() const { return started && !timed_out && exit_code == 0; }
};

struct Options {
    std::chrono::milliseconds timeout{std::chrono::minutes(2)};
    // Written to the child's standard input; without it the child reads /dev/null.
    std::optional<std::string> stdin_data;
    // When set, standard output is handed over in chunks instead of collected.
    std::function<void(std::string_view)> on_stdout;
    // Folder the child starts in; empty keeps ours.
    std::string working_dir;
};

// argv[0] is looked up in PATH unless it contains a '/'.
Result run(const std::vector<std::string>& argv, const Options& options = {});

// The full path of `program` in PATH, if it is there and executable.
std::optional<std::string> find_in_path(const std::string& program);

}  // namespace common::process
