/*
 * Gates each request on what the lookup already knows, then on the pacer, and only then sends it.
 * Copies of a session reach the same State, so a time-out recorded by one thread makes refusal
 * answer for that service on the others.
 */
#include "lookup/services/service_session.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace lookup {

struct ServiceSession::State {
    std::stop_token stop;
    // Guards timed_out only; stop is set in the constructor and just read afterwards.
    std::mutex mutex;
    std::map<Service, ServiceFailure> timed_out;  // the first time-out of each service
};

ServiceSession::ServiceSession() : ServiceSession(std::stop_token()) {}

ServiceSession::ServiceSession(std::stop_token stop) : state_(std::make_shared<State>()) {
    state_->stop = std::move(stop);
}

const std::stop_token& ServiceSession::stop_token() const { return state_->stop; }

std::optional<ServiceFailure> ServiceSession::refusal(Service service) const {
    if (stopped()) return stopped_failure(service);
    std::lock_guard lock(state_->mutex);
    if (const auto it = state_->timed_out.find(service); it != state_->timed_out.end()) return it->second;
    return std::nullopt;
}

ServiceResult<http::Response> ServiceSession::ask(Service service, http::Request request, RequestPacer* pacer) const {
    ServiceResult<http::Response> result;
    // Checked before the pacer, so a call refused here takes no slot.
    if ((result.failure = refusal(service))) return result;
    if (pacer && !pacer->wait_turn(stop_token())) {
        result.failure = stopped_failure(service);
        return result;
    }
    request.stop = stop_token();
    result.value = http::send(request);
    if (result.value.completed) return result;
    result.failure = transport_failure(service, result.value);
    if (result.failure->kind == FailureKind::timeout) {
        std::lock_guard lock(state_->mutex);
        // When two calls in flight both time out, emplace keeps the entry already there, so later
        // refusals repeat the first note.
        state_->timed_out.emplace(service, *result.failure);
    }
    return result;
}

bool ServiceSession::pause(std::chrono::milliseconds how_long) const {
    // A zero or negative pause does not sleep but still reports a stop.
    if (how_long.count() <= 0) return !stopped();
    std::mutex m;
    std::condition_variable_any woken;
    std::unique_lock lock(m);
    // True only when the stop came (the predicate never holds otherwise).
    return !woken.wait_for(lock, state_->stop, how_long, [] { return false; });
}

}  // namespace lookup
