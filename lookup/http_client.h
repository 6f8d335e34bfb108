// One HTTP request through libcurl: only http and https, a time limit on
// every request, redirects only when asked for. Error texts name the method
// and the address without its query, never a header or a body, so no key
// or secret can end up in them.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace lookup::http {

using Params = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method = "GET";  // "GET" or "POST"
    std::string url;             // scheme, host and path, without a query
    Params query;                // form-encoded into the query string
    std::map<std::string, std::string> headers;
    std::optional<Params> form;  // POST body as application/x-www-form-urlencoded
    std::chrono::milliseconds timeout{10000};
    bool follow_redirects = false;
};

struct Response {
    bool completed = false;  // a reply arrived (whatever its status)
    long status = 0;
    std::string body;
    std::optional<std::string> retry_after;  // the final reply's Retry-After header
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
std::string escape_component(const std::string& text);  // the same, for one value

// Seconds of a Retry-After value given in whole or decimal seconds.
std::optional<double> retry_after_seconds(const std::string& value);

}  // namespace lookup::http
