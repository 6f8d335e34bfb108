#include "redudedid/decoding/branch_thread.h"

namespace redudedid::decoding {
namespace {

// Frames waiting per branch; a FLAC frame is 4096 samples, so this keeps
// well under a second of audio per branch in memory.
constexpr std::size_t kQueueFrames = 32;
// A waiting branch is woken once this many frames are queued (or the stream
// has ended) and then takes all of them: a few wake-ups per second instead
// of one per frame and branch.
constexpr std::size_t kWakeFrames = 8;

}  // namespace

BranchThread::BranchThread(Branch branch) : branch_(std::move(branch)), thread_([this] { run(); }) {}

BranchThread::~BranchThread() {
    abandon();
    if (thread_.joinable()) thread_.join();
    for (AVFrame* f : queue_) av_frame_free(&f);
}

void BranchThread::feed(const AVFrame& frame) {
    AVFrame* ref = av_frame_clone(&frame);
    if (!ref) throw DecodeError(DecodeError::Kind::internal, "out of memory");
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kQueueFrames || done_ || abandoned_; });
    if (done_ || abandoned_) {
        av_frame_free(&ref);
        return;
    }
    queue_.push_back(ref);
    if (queue_.size() == kWakeFrames) changed_.notify_all();
}

void BranchThread::close() {
    std::lock_guard lock(mutex_);
    closed_ = true;
    changed_.notify_all();
}

void BranchThread::abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    changed_.notify_all();
}

void BranchThread::join() {
    if (thread_.joinable()) thread_.join();
    if (error_) std::rethrow_exception(error_);
}

void BranchThread::run() {
    std::deque<AVFrame*> batch;  // taken from the queue, not yet converted
    try {
        bool more = true;
        while (more) {
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return queue_.size() >= kWakeFrames || closed_ || abandoned_; });
                if (abandoned_) return;
                if (queue_.empty()) break;  // closed, and everything is converted
                batch.swap(queue_);
                // The decoding thread may be waiting for room.
                if (batch.size() >= kQueueFrames) changed_.notify_all();
            }
            while (!batch.empty()) {
                FramePtr owned(batch.front());
                batch.pop_front();
                if (more) branch_.feed(*owned);
                more = more && branch_.wants_more();
            }
        }
        branch_.finish();
    } catch (...) {
        // Kept and rethrown by join() on the decoding thread.
        error_ = std::current_exception();
    }
    for (AVFrame* f : batch) av_frame_free(&f);
    std::lock_guard lock(mutex_);
    done_ = true;
    for (AVFrame* f : queue_) av_frame_free(&f);
    queue_.clear();
    changed_.notify_all();
}

}  // namespace redudedid::decoding
