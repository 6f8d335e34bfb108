// The whole-file measurements of a decoding pass, handed one by one to the
// thread that waits for them (the lookup's) as each one ends. The pass's
// threads push; one thread pops. The pass also posts here how much of the
// file it has decoded.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lookup/measuring/images.h"
#include "lookup/record/lookup_result.h"
#include "lookup/measuring/loudness.h"
#include "lookup/provenance/provenance.h"

namespace lookup {

struct DrFigure {
    std::string dr = "NA";  // digits, or "NA"
};
struct WaveformPicture {
    Bytes png;  // empty when it could not be drawn
};
struct ProvenanceVerdict {
    std::optional<Provenance> provenance;
};

// One measurement and its value, or, without a figure, only notes (why the
// pass failed).
using Figure = std::variant<DrFigure, LoudnessInfo, WaveformPicture, SpectrogramPicture, ProvenanceVerdict>;
inline constexpr std::size_t kFigureKinds = std::variant_size_v<Figure>;

struct FinishedMeasurement {
    std::optional<Figure> figure;
    std::vector<std::string> notes;  // Spanish lines for the record
};

class FinishedQueue {
public:
    // Each kind of figure is taken once; a second one of the same kind is
    // dropped (its notes are kept).
    void push(FinishedMeasurement item);
    // No more items will come. Kinds never pushed stay missing.
    void close();
    // The next item, waiting at most `wait`. Empty on time-out, and once
    // the queue is closed and drained (then `drained()` is true).
    std::optional<FinishedMeasurement> pop(std::chrono::milliseconds wait);
    bool drained() const;
    // Whether a figure of kind `index` (its place in Figure) was pushed.
    bool has(std::size_t index) const;

    // Waits at most `wait` for the queue to be closed; whether it is.
    bool wait_closed(std::chrono::milliseconds wait) const;

    // Set when not one sample could be decoded: why, as the record's file
    // error (Spanish).
    void mark_undecodable(std::string why);
    std::optional<std::string> undecodable() const;

    // Share of the file decoded so far, 0 to 1.
    void set_share(double share) { share_.store(share, std::memory_order_relaxed); }
    double share() const { return share_.load(std::memory_order_relaxed); }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::deque<FinishedMeasurement> items_;
    bool seen_[kFigureKinds] = {};
    bool closed_ = false;
    std::optional<std::string> undecodable_;
    std::atomic<double> share_{0.0};
};

}  // namespace lookup
