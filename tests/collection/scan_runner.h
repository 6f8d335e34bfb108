// pellora-scan of this build run as a child: to completion with its output,
// or killed by a signal after a while.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/test_support.h"

extern char** environ;

namespace scanrunner {

inline common::process::Result run(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::bin("pellora-scan").string());
    common::process::Options options;
    options.timeout = std::chrono::minutes(3);
    return common::process::run(args, options);
}

// Starts pellora-scan with output thrown away; its process id.
inline pid_t start(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::bin("pellora-scan").string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct Ended {
    int status = -1;  // exit status, or -signal
    std::chrono::milliseconds after{0};  // from the wait's start
};

// Waits for the child (at most `limit`; then it is killed).
inline Ended wait(pid_t pid, std::chrono::milliseconds limit = std::chrono::minutes(3)) {
    const auto start = std::chrono::steady_clock::now();
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (r == pid) return {WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status), elapsed};
        if (elapsed > limit) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return {-SIGKILL, elapsed};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace scanrunner
