// What an interrupted run would leave behind, cleaned up when SIGINT,
// SIGTERM or SIGHUP ends the process: temporary files and folders are
// registered while they exist, and so are the process groups of running
// child programs (they run in groups of their own, so a Ctrl-C on the
// terminal does not reach them). The signal handler then kills the groups,
// removes the files and then the folders, and lets the signal end the
// process as it would have without a handler.
//
// The handler only makes async-signal-safe calls (kill, unlink, rmdir,
// sigaction, raise) on a fixed table that registering fills without a lock.
#pragma once

#include <sys/types.h>

#include <string>

namespace common::cleanup {

// Installs the handlers; a signal the process ignores stays ignored (a
// program started with nohup, say). Idempotent. Each program's entry calls
// it first.
void install_signal_handlers();

enum class Kind { file, folder, process_group };

// One entry of the table for as long as it lives. A path too long for the
// table, or a full table, is simply not cleaned on interruption.
class Registration {
public:
    Registration() = default;
    Registration(Kind kind, const std::string& path);  // a file or a folder
    explicit Registration(pid_t process_group);
    ~Registration() { release(); }
    Registration(const Registration&) = delete;
    Registration& operator=(const Registration&) = delete;

    // Forgets the entry (it was removed, or it is kept on purpose).
    void release();
    bool registered() const { return slot_ >= 0; }

private:
    int slot_ = -1;
};

// What the handler does before the signal ends the process: kill the
// groups, remove the files, then the folders. For tests.
void clean_up_now();

}  // namespace common::cleanup
