/*
 * A mutex-guarded queue between the threads that measure and the one that collects. Pushing and
 * closing wake the waiters, and items queued before the close can still be popped after it.
 */
#include "lookup/measuring/finished_queue.h"

namespace lookup {

void FinishedQueue::push(FinishedMeasurement item) {
    {
        std::lock_guard lock(mutex_);
        if (closed_) return;
        if (item.figure) {
            // The variant's index names the kind. A repeat loses its figure here, and the next
            // check drops it entirely if it carries no notes.
            bool& seen = seen_[item.figure->index()];
            if (seen) item.figure.reset();
            seen = true;
        }
        if (!item.figure && item.notes.empty()) return;
        items_.push_back(std::move(item));
    }
    changed_.notify_all();
}

void FinishedQueue::close() {
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    // pop() and wait_closed() wait on the same condition variable for different things, so all
    // waiters must be woken.
    changed_.notify_all();
}

std::optional<FinishedMeasurement> FinishedQueue::pop(std::chrono::milliseconds wait) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, wait, [this] { return !items_.empty() || closed_; });
    // Tests the items rather than closed_, so a closed queue is still emptied.
    if (items_.empty()) return std::nullopt;
    FinishedMeasurement item = std::move(items_.front());
    items_.pop_front();
    return item;
}

bool FinishedQueue::wait_closed(std::chrono::milliseconds wait) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, wait, [this] { return closed_; });
}

void FinishedQueue::mark_undecodable(std::string why) {
    std::lock_guard lock(mutex_);
    // The first reason stays; later ones are ignored.
    if (!undecodable_) undecodable_ = std::move(why);
}

std::optional<std::string> FinishedQueue::undecodable() const {
    std::lock_guard lock(mutex_);
    return undecodable_;
}

bool FinishedQueue::drained() const {
    std::lock_guard lock(mutex_);
    return closed_ && items_.empty();
}

bool FinishedQueue::has(std::size_t index) const {
    std::lock_guard lock(mutex_);
    return index < kFigureKinds && seen_[index];
}

}  // namespace lookup
