#include "redudedid/decoding/branch_thread.h"

namespace redudedid::decoding {
namespace {

// Frames waiting per branch; a FLAC frame is 4096 samples, so this keeps
// well under a second of audio per branch in memory.
constexpr std::size_t kQueueFrames = 32;

}  // namespace

BranchThread::BranchThread(Branch branch) : branch_(std::move(branch)), thread_([this] { run(); }) {}

BranchThread::~BranchThread() {
    abandon();
    if (thread_.joinable()) thread_.join();
    for (AVFrame* f : queue_) av_frame_free(&f);
}

void BranchThread::feed(const AVFrame& frame) {
    AVFrame* ref = av_frame_clone(&frame);
    if (!ref) throw DecodeError("out of memory");
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < kQueueFrames || done_ || abandoned_; });
    if (done_ || abandoned_) {
        av_frame_free(&ref);
        return;
    }
    queue_.push_back(ref);
    changed_.notify_all();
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
    try {
        for (;;) {
            AVFrame* frame = nullptr;
            {
                std::unique_lock lock(mutex_);
                changed_.wait(lock, [&] { return !queue_.empty() || closed_ || abandoned_; });
                if (abandoned_) return;
                if (queue_.empty()) break;  // closed, and everything is filtered
                frame = queue_.front();
                queue_.pop_front();
                changed_.notify_all();
            }
            FramePtr owned(frame);
            branch_.feed(*owned);
            if (!branch_.wants_more()) break;
        }
        branch_.finish();
    } catch (...) {
        // Kept and rethrown by join() on the decoding thread.
        error_ = std::current_exception();
    }
    std::lock_guard lock(mutex_);
    done_ = true;
    for (AVFrame* f : queue_) av_frame_free(&f);
    queue_.clear();
    changed_.notify_all();
}

}  // namespace redudedid::decoding
