// The Discogs API client: one cached GET with a bounded retry when Discogs
// limits our rate, and the headers each host may see.
//
// Replies are cached for the whole process (never evicted): the key is the
// address with its parameters sorted by name, the value the body of a reply
// whose status is below 400. Failed requests are not stored. The lookup
// worker and the alternative-release worker share the cache; the request
// itself runs outside its lock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "lookup/services/http_client.h"
#include "lookup/services/service_session.h"
#include "lookup/services/settings.h"

namespace lookup {

// GET of `url` with `params` in the query string, the Discogs headers for
// that host and the services' request limit (10 s, see request_pacer.h). Status 429: waits the reply's Retry-After
// seconds (2 without the header, at most 5) and tries again, three attempts
// in all. The body of a reply whose status is below 400; nothing for a 404
// (Discogs has no such thing, which is no failure); nothing with a failure
// for any other error status, a transport failure, a Retry-After that is not
// a whole number of seconds or a third 429, at once.
ServiceResult<std::optional<std::string>> _discogs_get(const std::string& url, const http::Params& params,
                                                       const ServiceSession& session = {});

// The Discogs headers as they may travel to `url`: the User-Agent always,
// the "Authorization" with the key and secret only when `url` has the scheme,
// host and port of the Discogs address setting (image servers never see it).
Headers discogs_headers_for(const std::string& url);

// Whether `url` is an absolute http or https address (images named by a
// reply must be, or no request is made).
bool is_web_address(const std::string& url);

// The waits between attempts go through this function (tests record them
// instead of sleeping). Empty: the default, which sleeps (a stop of the
// lookup ends the wait and the request).
using DiscogsWait = std::function<void(std::chrono::milliseconds)>;
void set_discogs_wait(DiscogsWait wait);

// Empties the response cache. Tests only: a new fake server may get the
// port of an earlier one.
void clear_discogs_cache();

}  // namespace lookup
