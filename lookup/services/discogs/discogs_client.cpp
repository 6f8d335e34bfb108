#include "lookup/services/discogs/discogs_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>

#include "lookup/services/request_pacer.h"
#include "common/text.h"

namespace lookup {

namespace {

constexpr int kAttempts = 3;
constexpr std::chrono::milliseconds kWaitWithoutHeader{2000};
constexpr std::chrono::milliseconds kLongestWait{5000};

std::mutex cache_mutex;
std::map<std::string, std::string>& cache() {
    static std::map<std::string, std::string> replies;
    return replies;
}

std::mutex wait_mutex;
DiscogsWait& wait_function() {
    static DiscogsWait wait;
    return wait;
}

// False when the lookup was stopped during the wait.
bool wait_for(std::chrono::milliseconds how_long, const ServiceSession& session) {
    DiscogsWait wait;
    {
        std::lock_guard lock(wait_mutex);
        wait = wait_function();
    }
    if (!wait) return session.pause(how_long);
    wait(how_long);
    return !session.stopped();
}

// The address followed by its parameters sorted by name (values kept in
// their order for equal names), so the same request hits the same entry.
std::string cache_key(const std::string& url, http::Params params) {
    std::stable_sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return url + "?" + http::form_encode(params);
}

// Seconds of a Retry-After made only of decimal digits (blanks around them
// allowed); anything else, an HTTP date included, is no whole number.
std::optional<long long> whole_seconds(const std::string& value) {
    const std::string v = common::text::trim(value);
    if (v.empty() || v.size() > 9 || !std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return std::stoll(v);
}

struct Origin {
    std::string scheme;
    std::string host;
    std::string port;
    bool operator==(const Origin&) const = default;
};

// Scheme, host and port (the default port written out) of an absolute
// address, as libcurl's URL parser reads it; empty when it cannot.
std::optional<Origin> origin_of(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), &curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return std::nullopt;
    const auto part = [&](CURLUPart which, unsigned flags) -> std::optional<std::string> {
        char* value = nullptr;
        if (curl_url_get(u.get(), which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
        std::string out(value);
        curl_free(value);
        return out;
    };
    auto scheme = part(CURLUPART_SCHEME, 0);
    auto host = part(CURLUPART_HOST, 0);
    auto port = part(CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (!scheme || !host || !port) return std::nullopt;
    return Origin{common::text::lower_ascii(*scheme), common::text::lower_ascii(*host), *port};
}

}  // namespace

bool is_web_address(const std::string& url) {
    const auto origin = origin_of(url);
    return origin && (origin->scheme == "http" || origin->scheme == "https") && !origin->host.empty();
}

Headers discogs_headers_for(const std::string& url) {
    Headers headers = discogs_headers();
    const auto target = origin_of(url);
    const auto home = origin_of(discogs_url());
    if (!target || !home || !(*target == *home)) headers.erase("Authorization");
    return headers;
}

ServiceResult<std::optional<std::string>> _discogs_get(const std::string& url, const http::Params& params,
                                                       const ServiceSession& session) {
    constexpr Service kService = Service::discogs;
    auto failed = [](ServiceFailure failure) {
        return ServiceResult<std::optional<std::string>>{std::nullopt, std::move(failure)};
    };
    const std::string key = cache_key(url, params);
    {
        std::lock_guard lock(cache_mutex);
        if (const auto it = cache().find(key); it != cache().end()) return {it->second, std::nullopt};
    }
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        http::Request request;
        request.url = url;
        request.query = params;
        request.headers = discogs_headers_for(url);
        request.timeout = service_timing().request_limit;
        auto reply = session.ask(kService, request);
        if (reply.failure) return failed(std::move(*reply.failure));
        http::Response& r = reply.value;
        if (r.status == 429) {
            std::chrono::milliseconds wait = kWaitWithoutHeader;
            if (r.retry_after) {
                const auto seconds = whole_seconds(*r.retry_after);
                if (!seconds)
                    return failed({kService, FailureKind::rate_limited, "Discogs limita las consultas (espera no válida)"});
                wait = std::min<std::chrono::milliseconds>(std::chrono::seconds(*seconds), kLongestWait);
            }
            // A third refusal ends the request; waiting after it would gain nothing.
            if (attempt == kAttempts)
                return failed({kService, FailureKind::rate_limited, "Discogs limita las consultas (demasiadas peticiones)"});
            if (!wait_for(wait, session)) return failed(stopped_failure(kService));
            continue;
        }
        // A 404 only says that Discogs has no such thing.
        if (r.status == 404) return {};
        if (r.status >= 400) return failed(status_failure(kService, r));
        std::lock_guard lock(cache_mutex);
        cache()[key] = r.body;
        return {std::move(r.body), std::nullopt};
    }
    return {};
}

void set_discogs_wait(DiscogsWait wait) {
    std::lock_guard lock(wait_mutex);
    wait_function() = std::move(wait);
}

void clear_discogs_cache() {
    std::lock_guard lock(cache_mutex);
    cache().clear();
}

}  // namespace lookup
