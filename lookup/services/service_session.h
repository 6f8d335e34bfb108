// What the service calls of one lookup share: the lookup's stop token, and
// the services that have timed out in it. A service that timed out once is
// not asked again in the same lookup: its later calls fail at once with the
// same note, instead of each waiting for its own time limit. A stop request
// ends a request in flight and every wait between requests at once.
//
// A session is a handle: copies share one state, and the calls of one
// lookup may run on several threads at once. A default session is never
// stopped and starts with every service trusted (a client called on its
// own gets one of its own).
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>

#include "lookup/services/http_client.h"
#include "lookup/services/request_pacer.h"
#include "lookup/services/service_result.h"

namespace lookup {

class ServiceSession {
public:
    ServiceSession();
    explicit ServiceSession(std::stop_token stop);

    const std::stop_token& stop_token() const;
    bool stopped() const { return stop_token().stop_requested(); }

    // Why a call of `service` fails without asking: the lookup was stopped,
    // or the service timed out earlier in it. None when it may be asked.
    std::optional<ServiceFailure> refusal(Service service) const;

    // Sends `request` to `service` with the session's stop token, after the
    // pacer's turn when one is given. Refused at once as above; a request
    // that got no reply fails with transport_failure (a time-out is
    // remembered). Any reply that arrived is the value, whatever its status.
    ServiceResult<http::Response> ask(Service service, http::Request request, RequestPacer* pacer = nullptr) const;

    // Sleeps for `how_long`, unless the lookup is stopped first; false then.
    bool pause(std::chrono::milliseconds how_long) const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace lookup
