#include "common/interrupt_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace common::cleanup {

namespace {

constexpr int kSlots = 256;
constexpr std::size_t kPathMax = 4096;

enum State : int { kFree, kWriting, kReady, kReleasing };

// `seq` changes whenever the slot is claimed, so the handler can tell that
// a path it copied was not swapped for another one under its feet.
struct Slot {
    std::atomic<int> state{kFree};
    std::atomic<unsigned> seq{0};
    Kind kind = Kind::file;
    pid_t group = 0;
    char path[kPathMax] = {};
};

Slot g_slots[kSlots];

static_assert(std::atomic<int>::is_always_lock_free && std::atomic<unsigned>::is_always_lock_free,
              "the signal handler needs lock-free atomics");

int claim(Kind kind, const char* path, std::size_t length, pid_t group) {
    if (length >= kPathMax) return -1;
    for (int i = 0; i < kSlots; ++i) {
        int expected = kFree;
        if (!g_slots[i].state.compare_exchange_strong(expected, kWriting)) continue;
        Slot& s = g_slots[i];
        s.kind = kind;
        s.group = group;
        std::memcpy(s.path, path, length);
        s.path[length] = '\0';
        s.seq.fetch_add(1);
        s.state.store(kReady);
        return i;
    }
    return -1;
}

// Copies slot `i` when it holds a ready entry that does not change while
// being copied. Async-signal-safe.
bool snapshot(int i, Kind& kind, pid_t& group, char* path) {
    Slot& s = g_slots[i];
    const unsigned before = s.seq.load();
    if (s.state.load() != kReady) return false;
    kind = s.kind;
    group = s.group;
    std::size_t n = 0;
    while (n + 1 < kPathMax && s.path[n] != '\0') {
        path[n] = s.path[n];
        ++n;
    }
    path[n] = '\0';
    return s.state.load() == kReady && s.seq.load() == before;
}

void clean_up(Kind wanted) {
    static char path[kPathMax];  // the handler's own buffer: no stack of 4 KiB a slot
    for (int i = 0; i < kSlots; ++i) {
        Kind kind;
        pid_t group;
        if (!snapshot(i, kind, group, path) || kind != wanted) continue;
        switch (kind) {
            case Kind::process_group:
                if (group > 0) ::kill(-group, SIGKILL);
                break;
            case Kind::file: ::unlink(path); break;
            case Kind::folder: ::rmdir(path); break;
        }
    }
}

void clean_up_all() {
    // Children first (they may still be writing the files), folders last
    // (they must be empty by then).
    clean_up(Kind::process_group);
    clean_up(Kind::file);
    clean_up(Kind::folder);
}

void on_signal(int sig) {
    const int saved_errno = errno;
    clean_up_all();
    // The handler was reset to the default on entry (SA_RESETHAND): the
    // signal raised here is delivered once the handler returns and ends the
    // process the way it would have ended without us.
    ::raise(sig);
    errno = saved_errno;
}

}  // namespace

void install_signal_handlers() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
            struct sigaction old {};
            if (::sigaction(sig, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) continue;
            struct sigaction act {};
            act.sa_handler = on_signal;
            sigemptyset(&act.sa_mask);
            act.sa_flags = SA_RESETHAND;
            ::sigaction(sig, &act, nullptr);
        }
    });
}

Registration::Registration(Kind kind, const std::string& path)
    : slot_(claim(kind, path.c_str(), path.size(), 0)) {}

Registration::Registration(pid_t process_group) : slot_(claim(Kind::process_group, "", 0, process_group)) {}

void Registration::release() {
    if (slot_ < 0) return;
    Slot& s = g_slots[slot_];
    s.state.store(kReleasing);
    s.seq.fetch_add(1);
    s.state.store(kFree);
    slot_ = -1;
}

void clean_up_now() { clean_up_all(); }

}  // namespace common::cleanup
