// The child-process runner: output capture, input, exit codes, time limits.
#include <gtest/gtest.h>

#include <chrono>

#include "common/process.h"

namespace {

using namespace std::chrono_literals;

TEST(Process, CapturesBothStreamsAndExitCode) {
    // A non-zero exit still counts as started; only ok() turns false.
    auto r = common::process::run({"sh", "-c", "echo out; echo err >&2; exit 3"});
    EXPECT_TRUE(r.started);
    EXPECT_FALSE(r.timed_out);
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, "out\n");
    EXPECT_EQ(r.err, "err\n");
    EXPECT_FALSE(r.ok());
}

TEST(Process, FeedsStandardInputAndSeesEndOfInput) {
    common::process::Options o;
    o.stdin_data = std::string(300000, 'x');  // larger than a pipe buffer
    // wc prints its count only at end of input, so the runner must close the pipe after the last
    // byte or this would hang.
    auto r = common::process::run({"wc", "-c"}, o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(std::stoul(r.out), 300000u);

    auto closed = common::process::run({"cat"});  // no input given: reads /dev/null
    EXPECT_TRUE(closed.ok());
    EXPECT_EQ(closed.out, "");
}

TEST(Process, LargeOutputOnBothPipesDoesNotDeadlock) {
    // Output past the cap must still be read and dropped: otherwise the second head would block on
    // a full pipe, or fail once it closed.
    auto r = common::process::run({"sh", "-c", "head -c 2000000 /dev/zero; head -c 2000000 /dev/zero >&2"});
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r.out.size(), 2000000u);
    EXPECT_EQ(r.err.size(), 1u << 20);  // standard error is capped
}

TEST(Process, StreamsOutputWhenAsked) {
    std::size_t total = 0;
    common::process::Options o;
    // Chunk sizes depend on how the pipe is read, so only their sum is checked.
    o.on_stdout = [&](std::string_view chunk) { total += chunk.size(); };
    auto r = common::process::run({"head", "-c", "500000", "/dev/zero"}, o);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(total, 500000u);
    EXPECT_TRUE(r.out.empty());
}

TEST(Process, TimeLimitKillsTheWholeGroup) {
    common::process::Options o;
    o.timeout = 300ms;
    auto start = std::chrono::steady_clock::now();
    // The grandchild holds the pipes open: only killing the group ends the wait.
    auto r = common::process::run({"sh", "-c", "sleep 30 & sleep 30"}, o);
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(r.started);
    EXPECT_TRUE(r.timed_out);
    EXPECT_EQ(r.term_signal, 9);
    // Well below the 30 seconds of either sleep, so waiting for one to finish would fail here.
    EXPECT_LT(took, 5s);
}

TEST(Process, MissingProgramIsNotStarted) {
    auto r = common::process::run({"/nonexistent/program-xyz"});
    EXPECT_FALSE(r.started);
    // A bare name goes through the PATH search, unlike the absolute path above; both must report
    // not started.
    EXPECT_FALSE(common::process::run({"no-such-program-pellora"}).started);
    EXPECT_FALSE(common::process::find_in_path("no-such-program-pellora"));
    EXPECT_TRUE(common::process::find_in_path("sh"));
}

TEST(Process, ChildThatExitsEarlyWithInputPendingDoesNotKillUs) {
    common::process::Options o;
    o.stdin_data = std::string(5000000, 'y');
    // true exits without reading, and the data exceeds what a pipe holds, so a write meets a
    // closed pipe. By default SIGPIPE would then end the test program itself.
    auto r = common::process::run({"true"}, o);
    EXPECT_TRUE(r.started);
    EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
