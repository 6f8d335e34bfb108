/*
 * Hands out send times from one reservation made under a lock, then lets each caller sleep on its
 * own until its time comes. The two process-wide pacers start from the default ServiceTiming, and
 * set_service_timing later pushes new intervals into them.
 */
#include "lookup/services/request_pacer.h"

#include <condition_variable>

namespace lookup {

bool RequestPacer::wait_turn(std::stop_token stop) {
    Clock::time_point slot;
    {
        std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        slot = next_slot_ > now ? next_slot_ : now;
        // With a 1000 ms interval, three callers arriving together get now, now + 1000 and now +
        // 2000.
        next_slot_ = slot + interval_;
    }
    // Local to the call, so sleepers do not hold mutex_ and others can still reserve.
    std::mutex m;
    std::condition_variable_any woken;
    std::unique_lock lock(m);
    // The predicate never holds: the wait ends at the slot or at a stop request.
    woken.wait_until(lock, stop, slot, [] { return false; });
    return !stop.stop_requested();
}

void RequestPacer::set_interval(std::chrono::milliseconds interval) {
    std::lock_guard lock(mutex_);
    interval_ = interval;
    // Drops the reservations made so far; callers already asleep keep theirs.
    next_slot_ = {};
}

std::chrono::milliseconds RequestPacer::interval() const {
    std::lock_guard lock(mutex_);
    return interval_;
}

namespace {
std::mutex timing_mutex;
ServiceTiming timing;
}  // namespace

ServiceTiming service_timing() {
    std::lock_guard lock(timing_mutex);
    return timing;
}

RequestPacer& musicbrainz_pacer() {
    static RequestPacer pacer(ServiceTiming{}.musicbrainz_interval);
    return pacer;
}

RequestPacer& acoustid_pacer() {
    static RequestPacer pacer(ServiceTiming{}.acoustid_interval);
    return pacer;
}

void set_service_timing(const ServiceTiming& t) {
    {
        std::lock_guard lock(timing_mutex);
        timing = t;
    }
    musicbrainz_pacer().set_interval(t.musicbrainz_interval);
    acoustid_pacer().set_interval(t.acoustid_interval);
}

}  // namespace lookup
