// A ConvertBranch on a thread of its own, fed through a bounded queue of
// ref-counted frames: the decoding thread only adds references, so several
// consumers of one pass convert and measure side by side. Private to
// redudedid/decoding.
#pragma once

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include "redudedid/decoding/convert_branch.h"

namespace redudedid::decoding {

class BranchThread {
public:
    explicit BranchThread(Branch branch);
    ~BranchThread();  // abandons what is queued and joins
    BranchThread(const BranchThread&) = delete;
    BranchThread& operator=(const BranchThread&) = delete;

    // Queues a new reference to `frame`; waits while the queue is full.
    void feed(const AVFrame& frame);
    // No more frames: the thread flushes the conversion, calls finish() and ends.
    void close();
    // Drops what is queued and ends the thread without calling finish().
    void abandon();
    // Waits for the thread; rethrows what the branch threw.
    void join();
    // False once the branch has stopped taking frames (its sink had enough,
    // or it failed).
    bool wants_more() const { return !done_; }

private:
    void run();

    ConvertBranch branch_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<AVFrame*> queue_;
    bool closed_ = false;
    bool abandoned_ = false;
    std::atomic<bool> done_{false};
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace redudedid::decoding
