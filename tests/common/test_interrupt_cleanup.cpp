// SIGINT, SIGTERM and SIGHUP: registered temporary files and folders go,
// registered child process groups die, and the signal still ends the
// process the way it would have without a handler.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "common/interrupt_cleanup.h"
#include "common/process.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using common::cleanup::Kind;
using common::cleanup::Registration;

// True once `pid` no longer runs (gone, or a zombie waiting for its parent).
bool ended(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;
    const auto close = line.rfind(')');
    return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

bool ends_within(pid_t pid, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!ended(pid)) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

struct Child {
    pid_t pid = -1;
    pid_t grandchild = -1;
};

// A process that installs the handlers, makes a folder with a file in it,
// starts `sleep` in a process group of its own, registers all three, tells
// us through a pipe and waits for a signal. `ignored` is set to SIG_IGN
// before the handlers are installed.
Child start_child(const fs::path& folder, int ignored) {
    int ready[2];
    if (::pipe(ready) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(ready[0]);
        if (ignored) ::signal(ignored, SIG_IGN);
        common::cleanup::install_signal_handlers();
        ::mkdir(folder.c_str(), 0700);
        const std::string file = (folder / "partial.wav").string();
        std::ofstream(file) << "RIFF";
        const pid_t sleeper = ::fork();
        if (sleeper == 0) {
            ::setpgid(0, 0);
            ::execlp("sleep", "sleep", "30", static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::setpgid(sleeper, sleeper);
        const Registration dir_entry(Kind::folder, folder.string());
        const Registration file_entry(Kind::file, file);
        const Registration group_entry(sleeper);
        (void)!::write(ready[1], &sleeper, sizeof sleeper);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    Child c;
    c.pid = pid;
    if (::read(ready[0], &c.grandchild, sizeof c.grandchild) != sizeof c.grandchild) c.grandchild = -1;
    ::close(ready[0]);
    return c;
}

TEST(InterruptCleanup, SignalsRemoveTheRegisteredEntriesAndStillEndTheProcess) {
    testsupport::TempDir tmp;
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        const fs::path folder = tmp / ("redudedid-" + std::to_string(sig));
        const Child c = start_child(folder, 0);
        ASSERT_GT(c.pid, 0);
        ASSERT_GT(c.grandchild, 0);
        ASSERT_TRUE(fs::exists(folder / "partial.wav"));
        ::kill(c.pid, sig);
        int status = 0;
        ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
        EXPECT_TRUE(WIFSIGNALED(status)) << sig;
        if (WIFSIGNALED(status)) {
            EXPECT_EQ(WTERMSIG(status), sig);
        }
        EXPECT_FALSE(fs::exists(folder)) << sig;
        EXPECT_TRUE(ends_within(c.grandchild, 3000ms)) << "the child program outlived the signal " << sig;
    }
}

TEST(InterruptCleanup, AnIgnoredSignalStaysIgnored) {
    testsupport::TempDir tmp;
    const fs::path folder = tmp / "redudedid-ignored";
    const Child c = start_child(folder, SIGHUP);
    ASSERT_GT(c.pid, 0);
    ::kill(c.pid, SIGHUP);
    std::this_thread::sleep_for(200ms);
    EXPECT_TRUE(fs::exists(folder / "partial.wav"));
    EXPECT_FALSE(ended(c.pid));
    ::kill(c.pid, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(c.pid, &status, 0), c.pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    EXPECT_FALSE(fs::exists(folder));
}

TEST(InterruptCleanup, ReleasedEntriesAreLeftAlone) {
    testsupport::TempDir tmp;
    const fs::path kept = tmp / "kept.wav";
    testsupport::write_file(kept, "result");
    {
        Registration entry(Kind::file, kept.string());
        EXPECT_TRUE(entry.registered());
        entry.release();
        EXPECT_FALSE(entry.registered());
    }
    Registration other(Kind::file, (tmp / "gone.wav").string());
    testsupport::write_file(tmp / "gone.wav", "partial");
    common::cleanup::clean_up_now();
    EXPECT_TRUE(fs::exists(kept));
    EXPECT_FALSE(fs::exists(tmp / "gone.wav"));
}

// The meter itself, stopped while its decoder writes a temporary WAV (a
// stand-in ffmpeg that writes a little and then waits): no folder is left
// and the stand-in dies with it.
TEST(InterruptCleanup, TheMeterLeavesNothingBehindWhenStopped) {
    testsupport::TempDir tmp, tools, music;
    const fs::path pid_file = tools / "ffmpeg.pid";
    testsupport::write_file(tools / "ffmpeg",
                            "#!/bin/sh\n"
                            "out=\"\"; prev=\"\"\n"
                            "for a; do [ \"$a\" = \"-loglevel\" ] && out=\"$prev\"; prev=\"$a\"; done\n"
                            "echo $$ > '" + pid_file.string() + "'\n"
                            "[ -n \"$out\" ] && printf 'RIFF partial' > \"$out\"\n"
                            "exec sleep 30\n");
    fs::permissions(tools / "ffmpeg", fs::perms::owner_all);
    testsupport::Tone t;
    ASSERT_TRUE(testsupport::synth(music / "track.flac", t));
    const char* old_path = std::getenv("PATH");
    testsupport::ScopedEnv path{"PATH", tools.path().string() + ":" + (old_path ? old_path : "")};
    testsupport::ScopedEnv tmpdir{"TMPDIR", tmp.path().string()};

    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string meter = testsupport::bin("redudedid").string();
        const std::string track = (music / "track.flac").string();
        ::execl(meter.c_str(), meter.c_str(), "-f", track.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    // Wait for the stand-in to have started and written its part.
    bool started = false;
    for (int i = 0; i < 500 && !started; ++i) {
        std::this_thread::sleep_for(10ms);
        started = fs::exists(pid_file) && !fs::is_empty(tmp.path());
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            GTEST_SKIP() << "the meter ended without starting ffmpeg (decoding in process)";
        }
    }
    ASSERT_TRUE(started);
    std::this_thread::sleep_for(100ms);
    const pid_t standin = std::stoi(testsupport::read_file(pid_file));
    ::kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    EXPECT_TRUE(fs::is_empty(tmp.path())) << fs::directory_iterator(tmp.path())->path();
    EXPECT_TRUE(ends_within(standin, 3000ms));
}

}  // namespace
