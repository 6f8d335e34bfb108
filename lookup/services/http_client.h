// One HTTP request through libcurl: only http and https (redirects too, at
// most 10 of them, only when asked for), a time limit on every request, a
// cap on the body kept, and a stop token that ends the request at once.
// Error texts name the method and the address without its query, never a
// header or a body, so no key or secret can end up in them.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace lookup::http {

using Params = std::vector<std::pair<std::string, std::string>>;

// Caps on a reply's body, counted after decompression: JSON and HTML pages
// are far below the first, cover pictures below the second.
inline constexpr size_t kTextBodyLimit = size_t{4} << 20;
inline constexpr size_t kPictureBodyLimit = size_t{40} << 20;

struct Request {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // scheme, host and path, without a query
    Params query;                // form-encoded into the query string
    std::map<std::string, std::string> headers;
    std::optional<Params> form;  // POST body as application/x-www-form-urlencoded
    std::chrono::milliseconds timeout{10000};
    bool follow_redirects = false;
    // A longer body stops the transfer there and fails the request.
    size_t max_body = kTextBodyLimit;
    // A stop request ends the transfer at once (Failure::stopped).
    std::stop_token stop;
};

// Why a request got no reply at all.
enum class Failure { none, timeout, refused, unknown_host, too_large, stopped, other };

struct Response {
    bool completed = false;  // a reply arrived (whatever its status)
    Failure failure = Failure::none;  // when not completed
    long status = 0;
    std::string body;
    std::optional<std::string> retry_after;  // the final reply's Retry-After header
    std::string content_type;                // the final reply's Content-Type header, as sent
    std::string error;                       // why it did not complete

    bool ok() const { return completed && status >= 200 && status < 300; }
};

// Never throws for transport failures; they come back with completed false.
Response send(const Request& request);

// Stands in for the network: while set, every send() is answered by this
// function instead of libcurl; an empty function gives the network back.
// For the reply readers' fuzz targets; set it while no request is in flight.
using Transport = std::function<Response(const Request&)>;
void set_transport(Transport transport);

// application/x-www-form-urlencoded: letters, digits and "-._~" stay, a
// blank becomes "+", every other byte its %XX escape.
std::string form_encode(const Params& params);

// Seconds of a Retry-After value given in whole or decimal seconds.
std::optional<double> retry_after_seconds(const std::string& value);

}  // namespace lookup::http
