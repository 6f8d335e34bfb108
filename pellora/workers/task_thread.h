// The one way the window's background work reports back: a QThread whose
// work posts closures that run, in order, on the thread that owns it.
//
// Qt's queued signals would copy each result inside QtCore, ordered by its
// event queue through primitives that a race detector cannot see into, so
// every hand-over would look like a data race. Here the work leaves each
// closure in a queue guarded by a mutex and only wakes the owner; the owner
// takes the closures under the same mutex and runs them. Whatever the work
// wrote before posting is then visibly written before the owner reads it,
// and the signals of a worker are emitted on the owner's thread with values
// that already live there. The wake-up itself is a signal without values,
// connected once on the owner's thread, so nothing that the work allocates
// travels through Qt's queue either.
#pragma once

#include <QThread>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>

namespace pellora {

class TaskThread : public QThread {
    Q_OBJECT
public:
    explicit TaskThread(QObject* parent = nullptr);
    // Closures not yet run are dropped.
    ~TaskThread() override;

    // Asks the work to end early; work that looks at `stop_token()` ends at
    // its next check.
    void request_stop() { stop_.request_stop(); }
    std::stop_token stop_token() const { return stop_.get_token(); }
    bool stop_requested() const { return stop_.stop_requested(); }

protected:
    // The work, on the thread of its own.
    virtual void work() = 0;
    // From the work: runs `deliver` later on the owner's thread, after every
    // closure posted before it.
    void post(std::function<void()> deliver);
    // Asks the work to stop and waits for it to end. A derived class calls
    // it first thing in its destructor: its members go before this base's
    // destructor could wait.
    void stop_and_wait();

signals:
    // Private: wakes the owner's thread to run what was posted. Emitted on
    // the work's thread; no value travels with it.
    void posted_waiting(QPrivateSignal);

private:
    void run() final;
    void deliver_posted();

    std::stop_source stop_;
    std::mutex posted_mutex_;
    std::deque<std::function<void()>> posted_;
    // Held by run() for its whole length and passed by the destructor after
    // wait(), so that the end of the work visibly precedes the destruction
    // of the members it used.
    std::mutex running_;
};

}  // namespace pellora
