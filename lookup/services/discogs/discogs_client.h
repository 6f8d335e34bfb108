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
#include <stdexcept>
#include <string>

#include "lookup/services/http_client.h"
#include "lookup/services/settings.h"

namespace lookup {

// A Discogs reply with a success status whose body is not JSON. The
// refinement lets it end the refinement; its callers ignore it.
class DiscogsReplyError : public std::runtime_error {
public:
    explicit DiscogsReplyError(const std::string& what) : std::runtime_error(what) {}
};

// GET of `url` with `params` in the query string, the Discogs headers for
// that host and a 10-second limit. Status 429: waits the reply's Retry-After
// seconds (2 without the header, at most 5) and tries again, three attempts
// in all. Any other error status, a transport failure, a Retry-After that is
// not a whole number of seconds or a third 429 give empty at once.
std::optional<std::string> _discogs_get(const std::string& url, const http::Params& params);

// The note (Spanish) of the first _discogs_get on the calling thread that
// failed since the last call, and forgets it; empty when none failed. A 404
// is no failure.
std::string take_discogs_failure();

// The Discogs headers as they may travel to `url`: the User-Agent always,
// the "Authorization" with the key and secret only when `url` has the scheme,
// host and port of the Discogs address setting (image servers never see it).
Headers discogs_headers_for(const std::string& url);

// Whether `url` is an absolute http or https address (images named by a
// reply must be, or no request is made).
bool is_web_address(const std::string& url);

// The waits between attempts go through this function (tests record them
// instead of sleeping). Empty: the default, which sleeps.
using DiscogsWait = std::function<void(std::chrono::milliseconds)>;
void set_discogs_wait(DiscogsWait wait);

// Empties the response cache. Tests only: a new fake server may get the
// port of an earlier one.
void clear_discogs_cache();

}  // namespace lookup
