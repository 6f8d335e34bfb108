#include "lookup/dr_bridge.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>

#include "redudedid/ovra_main.h"

namespace lookup {
namespace {

namespace fs = std::filesystem;

// Serialises every capture: it repoints descriptors 0-2 of the whole process.
// A namespace-scope mutex is constant-initialised, so it exists before any
// thread can reach the bridge.
std::mutex g_bridge_lock;

void flush_all() {
    std::cout.flush();
    std::cerr.flush();
    std::clog.flush();
    std::fflush(nullptr);
}

// Points descriptors 0 (at /dev/null), 1 and 2 (at `capture`) elsewhere for
// its lifetime and puts the originals back on every path.
class Redirection {
public:
    explicit Redirection(const std::string& capture) {
        flush_all();
        for (int fd = 0; fd < 3; ++fd) saved_[fd] = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
        int out = ::open(capture.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) {
            restore();
            throw std::runtime_error("cannot open the capture file");
        }
        ::dup2(out, 1);
        ::dup2(out, 2);
        ::close(out);
        int nothing = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (nothing >= 0) {
            ::dup2(nothing, 0);
            ::close(nothing);
        }
    }
    ~Redirection() { restore(); }
    Redirection(const Redirection&) = delete;
    Redirection& operator=(const Redirection&) = delete;

private:
    void restore() {
        flush_all();  // what the run wrote belongs in the capture
        for (int fd = 0; fd < 3; ++fd) {
            if (saved_[fd] < 0) continue;
            ::dup2(saved_[fd], fd);
            ::close(saved_[fd]);
            saved_[fd] = -1;
        }
        // The run may have read to the end of its empty input.
        std::cin.clear();
        std::clearerr(stdin);
    }
    int saved_[3] = {-1, -1, -1};
};

std::string make_capture_file() {
    std::string name = (fs::temp_directory_path() / "pellora-dr-XXXXXX.txt").string();
    int fd = ::mkstemps(name.data(), 4);
    if (fd < 0) throw std::runtime_error("cannot make a capture file");
    ::close(fd);
    return name;
}

// Runs the meter on `path` with its output going to `capture`. Returns the
// text of an unexpected failure, to be reported once the descriptors are back.
std::string run_meter(const std::string& capture, const std::string& path) {
    std::lock_guard lock(g_bridge_lock);
    Redirection redirect(capture);
    try {
        redudedid::ovra_main({"redudedid", "-f", path});
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown failure";
    }
    return {};
}

}  // namespace

std::string parse_dr_capture(std::string_view capture, std::string_view base_name) {
    if (base_name.empty()) return "NA";
    const std::string head = std::string(base_name) + ": \t DR ";
    for (size_t at = capture.find(head); at != std::string_view::npos; at = capture.find(head, at + 1)) {
        if (at != 0 && capture[at - 1] != '\n' && capture[at - 1] != '\r') continue;
        size_t digits = at + head.size(), end = digits;
        while (end < capture.size() && capture[end] >= '0' && capture[end] <= '9') ++end;
        if (end > digits) return std::string(capture.substr(digits, end - digits));
    }
    return "NA";
}

std::string calc_dr(const std::string& path) {
    std::string capture;
    try {
        capture = make_capture_file();
        std::string failure = run_meter(capture, path);
        std::ifstream in(capture, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        std::error_code ec;
        fs::remove(capture, ec);
        if (!failure.empty()) std::cerr << "calc_dr: " << failure << std::endl;
        return parse_dr_capture(text.str(), fs::path(path).filename().string());
    } catch (const std::exception& e) {
        std::cerr << "calc_dr: " << e.what() << std::endl;
    } catch (...) {
        std::cerr << "calc_dr: unknown failure" << std::endl;
    }
    if (!capture.empty()) {
        std::error_code ec;
        fs::remove(capture, ec);
    }
    return "NA";
}

}  // namespace lookup
