/*
 * Writes message lines and log records straight to descriptors 1 and 2, without stdio buffering.
 * The print functions add the line end and hand the text to write_all; print_msg alone obeys the
 * quiet flag. A log record must pass the disabled threshold and then the level of a handler, so
 * nothing is logged until init_log has been called. The quiet flag and the threshold are atomics,
 * while the handler list is guarded by the logger's mutex.
 */
#include "redudedid/out_messages.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

namespace redudedid {
namespace {

std::atomic<bool> g_quiet{false};

// One write() per line where the system allows; partial writes are finished.
void write_all(int fd, const std::string& text) {
    const char* p = text.data();
    std::size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            // A signal arrived before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return;  // streams are written without checks
        }
        // If 60 of 100 bytes went out, the next turn starts at byte 60 with 40 left.
        p += n;
        left -= static_cast<std::size_t>(n);
    }
}

struct Logger {
    std::mutex mutex;
    std::vector<LogLevel> handlers;  // one per init_log call
    std::atomic<int> disabled{0};    // records at this level and below are dropped
};

Logger& logger() {
    // Built on first use, which C++ makes safe when several threads arrive together.
    static Logger l;
    return l;
}

const char* level_name(LogLevel level) {
    switch (level) {
        case LogLevel::debug: return "DEBUG";
        case LogLevel::info: return "INFO";
        case LogLevel::warning: return "WARNING";
        case LogLevel::error: return "ERROR";
    }
    return "LEVEL";
}

std::string time_stamp() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    const std::size_t len = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    // Milliseconds are appended where strftime stopped, padded to three digits: 7 becomes ",007".
    std::snprintf(buf + len, sizeof buf - len, ",%03d", static_cast<int>(ms));
    return buf;
}

void log_record(LogLevel level, std::string_view message) {
    if (!log_enabled(level)) return;
    Logger& l = logger();
    // Held through the writes as well, so records from different threads do not mix and the
    // handler list cannot change during the loop.
    std::lock_guard lock(l.mutex);
    const std::string line = time_stamp() + " - ovralog - " + level_name(level) + " - " + std::string(message) + "\n";
    for (LogLevel h : l.handlers)
        if (static_cast<int>(level) >= static_cast<int>(h)) write_all(2, line);
}

}  // namespace

void print_msg(std::string_view text) {
    if (g_quiet.load()) return;
    std::string line(text);
    line += '\n';
    write_all(2, line);
}

void print_out(std::string_view text) {
    std::string line(text);
    line += '\n';
    write_all(1, line);
}

void print_err(std::string_view text) {
    std::string line = "Error: ";
    line += text;
    line += " \n";
    write_all(2, line);
}

void print_stderr(std::string_view text) {
    std::string line(text);
    line += '\n';
    write_all(2, line);
}

// Every line is written straight to its descriptor, so there is nothing to flush.
void flush_msg() {}
void flush_out() {}
void flush_err() {}

void set_quiet_msg() { g_quiet.store(true); }
bool is_quiet_msg() { return g_quiet.load(); }

// Handlers add up: after two calls, a record that meets both levels is written twice.
void init_log(LogLevel level) {
    Logger& l = logger();
    std::lock_guard lock(l.mutex);
    l.handlers.push_back(level);
}

void disable_log(LogLevel level) { logger().disabled.store(static_cast<int>(level)); }

// Tests the disabled threshold only; a true result does not mean that a handler will take the
// record.
bool log_enabled(LogLevel level) {
    return static_cast<int>(level) > logger().disabled.load();
}

void ovra_log_debug(std::string_view message) { log_record(LogLevel::debug, message); }
void ovra_log_info(std::string_view message) { log_record(LogLevel::info, message); }

}  // namespace redudedid
