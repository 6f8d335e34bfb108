#pragma once
// Makes the end of a QThread's run() visibly precede the destruction of the
// thread object.
//
// QThread::wait() already orders the two, but inside QtCore, through
// primitives that a race detector cannot see into; every member that run()
// wrote and the destructor then frees would look unsynchronised. run() holds
// the fence for its whole length and the destructor passes it after wait(),
// so the same order is made by a mutex that the detector does see.

#include <mutex>

namespace pellora {

class RunFence {
public:
    // Held by run() from its first line to its end.
    [[nodiscard]] std::unique_lock<std::mutex> hold() { return std::unique_lock(mutex_); }
    // Called by the destructor after wait(): run() has ended, so this never blocks.
    void pass() { std::lock_guard lock(mutex_); }

private:
    std::mutex mutex_;
};

}  // namespace pellora
