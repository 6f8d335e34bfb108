// Spacing of requests to one web service, shared by every thread of the
// process: each caller gets its own time slot at least `interval` after the
// one before it, and sleeps until that slot.
#pragma once

#include <chrono>
#include <mutex>
#include <stop_token>

namespace lookup {

class RequestPacer {
public:
    using Clock = std::chrono::steady_clock;

    explicit RequestPacer(std::chrono::milliseconds interval) : interval_(interval) {}

    // Blocks until this caller's slot has come; false when `stop` was
    // requested first (the slot is spent all the same).
    bool wait_turn(std::stop_token stop = {});
    void set_interval(std::chrono::milliseconds interval);
    std::chrono::milliseconds interval() const;

private:
    mutable std::mutex mutex_;
    std::chrono::milliseconds interval_;
    Clock::time_point next_slot_{};
};

// The waits the web services ask of us, and the time limit of each request
// (tests shorten them). MusicBrainz allows one request a
// second per client; AcoustID three a second.
struct ServiceTiming {
    std::chrono::milliseconds musicbrainz_interval{1000};
    std::chrono::milliseconds acoustid_interval{334};
    std::chrono::milliseconds release_group_pause{1100};  // between the two search forms
    std::chrono::milliseconds retry_after_cap{2000};      // longest wait before a retry after 503
    std::chrono::milliseconds request_limit{10000};       // each AcoustID, MusicBrainz and Discogs API request
    std::chrono::milliseconds cover_limit{15000};         // each Cover Art Archive request
};

ServiceTiming service_timing();
// Replaces the waits for the whole process (test suites shorten them).
void set_service_timing(const ServiceTiming& timing);

RequestPacer& musicbrainz_pacer();
RequestPacer& acoustid_pacer();

}  // namespace lookup
