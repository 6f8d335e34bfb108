#include "pellora/workers/task_thread.h"

#include <QPointer>
#include <utility>

namespace pellora {

TaskThread::TaskThread(QObject* parent) : QThread(parent) {
    connect(this, &TaskThread::posted_waiting, this, &TaskThread::deliver_posted, Qt::QueuedConnection);
}

TaskThread::~TaskThread() { stop_and_wait(); }

void TaskThread::stop_and_wait() {
    request_stop();
    wait();
    std::lock_guard ended(running_);
}

void TaskThread::run() {
    std::lock_guard running(running_);
    work();
}

void TaskThread::post(std::function<void()> deliver) {
    bool wake = false;
    {
        std::lock_guard lock(posted_mutex_);
        wake = posted_.empty();
        posted_.push_back(std::move(deliver));
    }
    // One wake-up for every batch: the owner takes all that is queued.
    if (wake) emit posted_waiting(QPrivateSignal());
}

void TaskThread::deliver_posted() {
    std::deque<std::function<void()>> ready;
    {
        std::lock_guard lock(posted_mutex_);
        ready.swap(posted_);
    }
    // A closure may end the worker's life (its slot drops the worker).
    const QPointer<TaskThread> alive(this);
    for (auto& deliver : ready) {
        if (!alive) return;
        deliver();
    }
}

}  // namespace pellora
