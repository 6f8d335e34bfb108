// Runs a piece of meter code with descriptors 1 and 2 pointed at files, the
// way the window's DR bridge does, and hands back what was written.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "tests/support/test_support.h"

namespace metertest {

struct Captured {
    int status = 0;
    std::string out;  // descriptor 1
    std::string err;  // descriptor 2
};

inline Captured capture(const std::function<int()>& body) {
    testsupport::TempDir dir;
    const std::string out_path = (dir / "out.txt").string();
    const std::string err_path = (dir / "err.txt").string();
    std::fflush(stdout);
    std::fflush(stderr);
    const int keep1 = ::dup(1), keep2 = ::dup(2);
    const int fo = ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int fe = ::open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(fo, 1);
    ::dup2(fe, 2);
    ::close(fo);
    ::close(fe);
    Captured c;
    try {
        c.status = body();
    } catch (...) {
        c.status = -999;
    }
    std::fflush(stdout);
    std::fflush(stderr);
    ::dup2(keep1, 1);
    ::dup2(keep2, 2);
    ::close(keep1);
    ::close(keep2);
    c.out = testsupport::read_file(out_path);
    c.err = testsupport::read_file(err_path);
    return c;
}

}  // namespace metertest
