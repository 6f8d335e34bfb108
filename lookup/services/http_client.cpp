/*
 * Carries one request from send() through libcurl and back. The request's options go onto an easy
 * handle, perform() drives that handle in a private multi handle while on_body and on_header
 * gather the reply, and send() then turns the outcome into a Response. The callbacks write into
 * objects on send()'s stack, and curl keeps pointers to the header list and form body, so these
 * must outlive the transfer. A function stored through set_transport() answers before any of this
 * begins.
 */
#include "lookup/services/http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>

#include "common/text.h"

namespace lookup::http {

namespace {

// curl_global_init must not run twice at the same moment, and send() may be called from several
// threads; call_once makes later callers wait until the first has finished.
void global_init_once() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The body as it arrives (already decompressed), up to a cap.
struct BodySink {
    std::string text;
    size_t cap = 0;
    bool over_cap = false;
};

// Takes a chunk whole or not at all. The text never grows past the cap, so the subtraction cannot
// wrap: with a cap of 10 and 8 bytes held, a chunk of 2 fits, while one of 3 sets over_cap and
// adds nothing.
size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<BodySink*>(user);
    const size_t n = size * count;
    if (n > sink->cap - sink->text.size()) {
        sink->over_cap = true;
        return 0;  // anything but n makes curl abort the transfer
    }
    sink->text.append(data, n);
    return n;
}

struct HeaderState {
    std::optional<std::string> retry_after;
};

// Gets one header line per call, status lines included. It returns the full size whatever the line
// holds, because a different count would abort the transfer. Names are compared in lower case
// since HTTP header names ignore case.
size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* state = static_cast<HeaderState*>(user);
    // The data curl passes has no terminating zero, so the length must come with it.
    const std::string line(data, size * count);
    if (line.rfind("HTTP/", 0) == 0) {
        state->retry_after.reset();  // a new reply (after a redirect) starts
    } else if (const auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (name == "retry-after") state->retry_after = common::text::trim_ascii(line.substr(colon + 1));
    }
    return size * count;
}

// The address as it may appear in an error text: no query, no user info.
std::string describe(const Request& r) {
    std::string shown = r.url;
    // The query goes first, so an "@" inside it cannot be mistaken for the end of the user info
    // below.
    if (const auto q = shown.find_first_of("?#"); q != std::string::npos) shown.resize(q);
    if (const auto scheme = shown.find("://"); scheme != std::string::npos) {
        const auto host_start = scheme + 3;
        const auto at = shown.find('@', host_start);
        const auto slash = shown.find('/', host_start);
        // Only an "@" before the first slash closes user info; a later one belongs to the path and
        // stays.
        if (at != std::string::npos && (slash == std::string::npos || at < slash))
            shown.erase(host_start, at + 1 - host_start);
    }
    return r.method + " " + shown;
}

// How one transfer ended: curl's result, or stopped on request, or it
// could not be run at all (the multi handle could not be set up).
struct Transfer {
    bool ran = false;
    bool stopped = false;
    CURLcode result = CURLE_OK;
};

// Runs the transfer of `h` in a multi handle of its own, so that a stop
// request wakes the wait for the network at once.
Transfer perform(CURL* h, const std::stop_token& stop) {
    Transfer transfer;
    // Owned here and declared outside the block below, so it outlives the stop callback. The easy
    // handle still belongs to the caller.
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), &curl_multi_cleanup);
    if (!multi || curl_multi_add_handle(multi.get(), h) != CURLM_OK) return transfer;
    {
        // Deregistered before the handles go: no wake-up reaches a freed handle.
        std::stop_callback wake(stop, [m = multi.get()] { curl_multi_wakeup(m); });
        for (;;) {
            // Checked before curl does any work, so a token already stopped sends nothing. A stop
            // that comes after this check is not lost: curl_multi_wakeup makes the current or next
            // poll return early, and the loop comes back here.
            if (stop.stop_requested()) {
                transfer.ran = transfer.stopped = true;
                break;
            }
            int running = 0;
            // Leaving here, or when the poll fails, keeps `ran` false, which send() reports as a
            // request that could not be run.
            if (curl_multi_perform(multi.get(), &running) != CURLM_OK) break;
            if (running == 0) {
                transfer.ran = true;
                transfer.result = CURLE_RECV_ERROR;  // unless curl says how it ended
                int left = 0;
                while (CURLMsg* msg = curl_multi_info_read(multi.get(), &left))
                    if (msg->msg == CURLMSG_DONE && msg->easy_handle == h) transfer.result = msg->data.result;
                break;
            }
            // Waits for the network, curl's own next deadline, or a wake-up.
            if (curl_multi_poll(multi.get(), nullptr, 0, 1000, nullptr) != CURLM_OK) break;
        }
    }
    // Detached before the multi handle is cleaned up, so the caller can still query the easy
    // handle for its status and headers.
    curl_multi_remove_handle(multi.get(), h);
    return transfer;
}

// Shared by set_transport() and send(). It starts as an empty function, which means libcurl is
// used; nothing here locks it.
Transport& transport_slot() {
    static Transport slot;
    return slot;
}

}  // namespace

void set_transport(Transport transport) { transport_slot() = std::move(transport); }

// Keeps the order of the pairs and any repeated keys. For example, query = "a b" and limit = "5"
// give query=a+b&limit=5.
std::string form_encode(const Params& params) {
    std::string out;
    for (const auto& [key, value] : params) {
        if (!out.empty()) out += '&';
        out += common::text::percent_encode(key, common::text::Blank::plus) + "=" + common::text::percent_encode(value, common::text::Blank::plus);
    }
    return out;
}

std::optional<double> retry_after_seconds(const std::string& value) {
    const std::string v = common::text::trim_ascii(value);
    if (v.empty()) return std::nullopt;
    char* end = nullptr;
    const double s = std::strtod(v.c_str(), &end);
    // The whole text must be a number: "120" gives 120 and "1.5" gives 1.5, but an HTTP date stops
    // strtod early and gives nothing. The comparison is written as a negation so that NaN is
    // refused along with negative values.
    if (!end || *end != '\0' || !(s >= 0)) return std::nullopt;
    return s;
}

Response send(const Request& request) {
    if (const auto& transport = transport_slot()) return transport(request);
    global_init_once();
    Response response;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) {
        response.error = describe(request) + ": the HTTP client could not start";
        return response;
    }
    CURL* h = curl.get();
    std::string url = request.url;
    if (!request.query.empty()) url += "?" + form_encode(request.query);
    BodySink body_out;
    body_out.cap = request.max_body;
    // Declared at this level because CURLOPT_POSTFIELDS does not copy the text; it has to live
    // until perform() returns.
    std::string form_body;
    HeaderState header_state;

    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    // These two results are checked because a libcurl that does not know the options would
    // otherwise go on with its own wider protocol list.
    if (curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https") != CURLE_OK ||
        curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https") != CURLE_OK) {
        response.error = describe(request) + ": the HTTP client cannot be limited to http and https";
        return response;
    }
    // Keeps curl from using signals for its timeouts, which would not suit a program with several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, request.follow_redirects ? 1L : 0L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    // A Content-Length past the cap fails before the body starts.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Pellora/1.0");
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &body_out);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &header_state);

    // curl does not copy this list either, so it is freed only when send() returns.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(nullptr, &curl_slist_free_all);
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) {
            response.error = describe(request) + ": out of memory";
            return response;
        }
        // Appending returns the same head once the list has begun. Resetting without the release
        // would free the very list being kept; on a failed append the old list is still owned and
        // gets freed.
        headers.release();
        headers.reset(next);
    }
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());

    // Any method other than "POST" is sent as GET. A POST without a form gets an empty body.
    if (request.method == "POST") {
        form_body = request.form ? form_encode(*request.form) : std::string();
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, form_body.c_str());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, static_cast<long>(form_body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    const Transfer transfer = perform(h, request.stop);
    if (!transfer.ran) {
        response.error = describe(request) + ": the HTTP client could not run the request";
        response.failure = Failure::other;
        return response;
    }
    if (transfer.stopped) {
        response.error = describe(request) + ": stopped";
        response.failure = Failure::stopped;
        return response;
    }
    const CURLcode rc = transfer.result;
    // Must come before the general error check: when on_body refuses a chunk, curl reports only a
    // write error, which would otherwise end up as Failure::other.
    if (body_out.over_cap || rc == CURLE_FILESIZE_EXCEEDED) {
        response.error = describe(request) + ": the reply is larger than " + std::to_string(request.max_body) + " bytes";
        response.failure = Failure::too_large;
        return response;
    }
    if (rc != CURLE_OK) {
        response.error = describe(request) + ": " + curl_easy_strerror(rc);
        response.failure = rc == CURLE_OPERATION_TIMEDOUT   ? Failure::timeout
                           : rc == CURLE_COULDNT_CONNECT    ? Failure::refused
                           : rc == CURLE_COULDNT_RESOLVE_HOST ? Failure::unknown_host
                                                              : Failure::other;
        return response;
    }
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    // curl owns the text this will point to and frees it with the handle, hence the copy into the
    // response.
    const char* content_type = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_CONTENT_TYPE, &content_type) == CURLE_OK && content_type)
        response.content_type = content_type;
    response.completed = true;
    response.body = std::move(body_out.text);
    response.retry_after = std::move(header_state.retry_after);
    return response;
}

}  // namespace lookup::http
