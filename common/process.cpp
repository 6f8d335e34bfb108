/*
 * Runs a child process with pipes on its standard streams and one deadline for both the data
 * exchange and the wait for its exit. The child is spawned as leader of its own process group, and
 * the parent drops its copies of the child's pipe ends. A poll loop then moves data until both
 * outputs have ended or time is up, and reap collects the status, killing the group if the child
 * outlives the deadline. The Result fills up along the way, so an early return leaves its defaults
 * in place.
 */
#include "common/process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>

#include "common/interrupt_cleanup.h"

extern char** environ;

namespace common::process {
namespace {

using Clock = std::chrono::steady_clock;
// Error output beyond this is still read but dropped, so that the child does not stall on a full
// pipe.
constexpr std::size_t kMaxErr = 1 << 20;

// A pipe whose ends close themselves; both ends are close-on-exec so that no
// other child inherits them.
struct Pipe {
    // -1 marks an end that is closed or was never opened; close_end restores it, which makes
    // closing twice harmless.
    int fd[2] = {-1, -1};
#if defined(__linux__)
    bool open() { return pipe2(fd, O_CLOEXEC) == 0; }
#else
    // No pipe2 (macOS): the flag is set right after. A child that another
    // thread starts in that narrow window could inherit an end.
    bool open() {
        if (::pipe(fd) != 0) return false;
        for (int f : fd) ::fcntl(f, F_SETFD, FD_CLOEXEC);
        return true;
    }
#endif
    void close_end(int i) {
        if (fd[i] >= 0) ::close(fd[i]);
        fd[i] = -1;
    }
    ~Pipe() {
        close_end(0);
        close_end(1);
    }
};

void ignore_sigpipe_once() {
    // A child that exits before reading all of its input must not take us down.
    static std::once_flag once;
    // The setting holds for the whole process. Writing to a pipe without a reader then fails with
    // EPIPE, which the loop in run takes as the end of the input.
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

int remaining_ms(Clock::time_point deadline) {
    // The cast truncates, so less than a millisecond left already counts as 0.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// A negative pid addresses the process group of that number, which exists because run spawns the
// child as a group leader. The second call reaches the child itself even if the group call fails.
void kill_group(pid_t pid) {
    ::kill(-pid, SIGKILL);
    ::kill(pid, SIGKILL);
}

void record_status(Result& r, int status) {
    if (WIFEXITED(status)) r.exit_code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) r.term_signal = WTERMSIG(status);
}

// Waits for the child until the deadline, then kills it; always reaps it.
void reap(pid_t pid, Clock::time_point deadline, Result& r) {
    int status = 0;
    for (;;) {
        // WNOHANG keeps the wait from blocking, so the deadline can be checked between polls about
        // 2 ms apart.
        pid_t got = ::waitpid(pid, &status, WNOHANG);
        if (got == pid) {
            record_status(r, status);
            return;
        }
        // With an error such as ECHILD there is no status to fetch; exit_code stays -1 and ok() is
        // false.
        if (got < 0 && errno != EINTR) return;
        // Checked after waitpid, so a child that has already ended gets its real status even when
        // the deadline has passed.
        if (Clock::now() >= deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    r.timed_out = true;
    kill_group(pid);
    // After SIGKILL a blocking wait is enough; it is repeated only when a signal interrupts it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    record_status(r, status);
}

}  // namespace

std::optional<std::string> find_in_path(const std::string& program) {
    if (program.empty()) return std::nullopt;
    auto executable = [](const std::string& p) {
        struct stat st {};
        return ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(p.c_str(), X_OK) == 0;
    };
    // A name with a slash is taken as a path and not searched for.
    if (program.find('/') != std::string::npos)
        return executable(program) ? std::optional<std::string>(program) : std::nullopt;
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // The <= lets a trailing colon count as an empty last entry, which means the current folder:
    // "/bin:" tries /bin, then ".".
    while (start <= dirs.size()) {
        std::size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string_view dir = std::string_view(dirs).substr(start, end - start);
        std::string candidate = (std::filesystem::path(dir.empty() ? std::string_view(".") : dir) / program).string();
        if (executable(candidate)) return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

Result run(const std::vector<std::string>& argv, const Options& options) {
    Result r;
    if (argv.empty()) return r;
    ignore_sigpipe_once();
    const auto deadline = Clock::now() + options.timeout;

    Pipe in, out, err;
    if (!out.open() || !err.open()) return r;
    if (options.stdin_data && !in.open()) return r;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (options.stdin_data)
        posix_spawn_file_actions_adddup2(&actions, in.fd[0], 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The copies made by dup2 lack the close-on-exec flag, so the child keeps 1 and 2 while the
    // original pipe ends close at exec.
    posix_spawn_file_actions_adddup2(&actions, out.fd[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err.fd[1], 2);
    if (!options.working_dir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_dir.c_str());

    // Its own process group, so a time-out can kill whatever it started too;
    // default signal handling, whatever the parent ignores.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setsigmask(&attr, &none);
    // Group 0 means a new group numbered like the child's pid; kill_group depends on that.
    posix_spawnattr_setpgroup(&attr, 0);
    // The values set above take effect only through these flags.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    // The pointers refer into argv's strings, which must stay unchanged until the spawn returns;
    // the list has to end with a null pointer.
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return r;
    r.started = true;
    // Should a signal end us meanwhile, the child's group goes with us.
    const common::cleanup::Registration group(pid);

    // While the parent holds a write end of an output pipe, reading it never reaches end of file,
    // and the loop below would run until the deadline.
    out.close_end(1);
    err.close_end(1);
    in.close_end(0);

    std::size_t written = 0;
    const std::string* input = options.stdin_data ? &*options.stdin_data : nullptr;
    // With nothing to write, closing at once gives the child its end of input.
    if (input && input->empty()) in.close_end(1);
    // A blocking write of a large input could hang here while the child waits for its own output
    // to be read.
    if (in.fd[1] >= 0) ::fcntl(in.fd[1], F_SETFL, O_NONBLOCK);

    char buf[65536];
    // Only the outputs keep the loop going; input not yet written is dropped once both have ended.
    while (out.fd[0] >= 0 || err.fd[0] >= 0) {
        pollfd fds[3];
        int n = 0;
        // Positions in fds shift as streams close, so each round notes them anew; -1 means not
        // polled.
        int idx_out = -1, idx_err = -1, idx_in = -1;
        if (out.fd[0] >= 0) { fds[n] = {out.fd[0], POLLIN, 0}; idx_out = n++; }
        if (err.fd[0] >= 0) { fds[n] = {err.fd[0], POLLIN, 0}; idx_err = n++; }
        if (in.fd[1] >= 0) { fds[n] = {in.fd[1], POLLOUT, 0}; idx_in = n++; }
        int left = remaining_ms(deadline);
        if (left == 0) break;
        int ready = ::poll(fds, n, left);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (ready == 0) break;
        auto drain = [&](int idx, Pipe& p, bool is_out) {
            // A hang-up may arrive without POLLIN, and the read is what then reports end of file
            // by returning 0.
            if (idx < 0 || !(fds[idx].revents & (POLLIN | POLLHUP | POLLERR))) return;
            ssize_t got = ::read(p.fd[0], buf, sizeof buf);
            if (got > 0) {
                if (is_out) {
                    if (options.on_stdout)
                        options.on_stdout(std::string_view(buf, static_cast<std::size_t>(got)));
                    else
                        r.out.append(buf, static_cast<std::size_t>(got));
                } else if (r.err.size() < kMaxErr) {
                    // Only what still fits is kept: with 1,048,000 bytes stored, a read of 65,536
                    // adds 576.
                    r.err.append(buf, std::min<std::size_t>(static_cast<std::size_t>(got), kMaxErr - r.err.size()));
                }
            } else if (got == 0 || (errno != EINTR && errno != EAGAIN)) {
                p.close_end(0);
            }
        };
        drain(idx_out, out, true);
        drain(idx_err, err, false);
        if (idx_in >= 0 && (fds[idx_in].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t put = ::write(in.fd[1], input->data() + written, input->size() - written);
            if (put > 0) written += static_cast<std::size_t>(put);
            // Closing after the last byte is what tells the child that its input is complete.
            if ((put < 0 && errno != EAGAIN && errno != EINTR) || written >= input->size()) in.close_end(1);
        }
    }
    // The input must close before reap, or a child still reading it would wait until the deadline.
    in.close_end(1);
    out.close_end(0);
    err.close_end(0);
    reap(pid, deadline, r);
    return r;
}

}  // namespace common::process
