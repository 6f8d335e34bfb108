// Fake web services for the pipeline's tests: an HTTP server on 127.0.0.1
// (cpp-httplib, a free port, its own thread) that answers with handlers the
// test installs and records every request it receives; a fake Discogs on
// such a server; a listener that accepts connections and never answers; an
// address that refuses them; short service waits; and the DR database's
// search and detail pages, written at test time.
#pragma once

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lookup/services/request_pacer.h"

namespace fakes {

struct Recorded {
    std::string method;
    std::string path;
    std::multimap<std::string, std::string> params;  // query, and form fields of a form body
    std::multimap<std::string, std::string> headers;
    std::string body;

    std::string param(const std::string& name) const {
        const auto it = params.find(name);
        return it == params.end() ? std::string() : it->second;
    }
    bool has_header(const std::string& name) const { return headers.find(name) != headers.end(); }
    std::string header(const std::string& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? std::string() : it->second;
    }
};

class FakeServer {
public:
    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

    FakeServer() {
        auto record = [this](const httplib::Request& req, httplib::Response& res) {
            Recorded r{req.method, req.path, {req.params.begin(), req.params.end()},
                       {req.headers.begin(), req.headers.end()}, req.body};
            Handler handler;
            {
                std::lock_guard lock(mutex_);
                requests_.push_back(r);
                handler = pick(req.method, req.path);
            }
            if (handler) {
                handler(req, res);
            } else {
                res.status = 404;
                res.set_content("{\"error\": \"not found\"}", "application/json");
            }
        };
        server_.Get(".*", record);
        server_.Post(".*", record);
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("no free port for the fake server");
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 500 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    ~FakeServer() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    // "http://127.0.0.1:PORT", the form the service settings take.
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int port() const { return port_; }

    // Requests of `method` whose path begins with `prefix` go to `handler`;
    // the longest matching prefix wins.
    void on(const std::string& method, const std::string& prefix, Handler handler) {
        std::lock_guard lock(mutex_);
        routes_[method + " " + prefix] = std::move(handler);
    }
    void json(const std::string& method, const std::string& prefix, std::string body, int status = 200) {
        on(method, prefix, [body, status](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            res.set_content(body, "application/json");
        });
    }

    std::vector<Recorded> requests() const {
        std::lock_guard lock(mutex_);
        return requests_;
    }
    // Requests whose path begins with `prefix`.
    std::vector<Recorded> requests_to(const std::string& prefix) const {
        std::vector<Recorded> out;
        for (const auto& r : requests())
            if (r.path.rfind(prefix, 0) == 0) out.push_back(r);
        return out;
    }
    size_t count(const std::string& prefix = "/") const { return requests_to(prefix).size(); }
    void clear() {
        std::lock_guard lock(mutex_);
        requests_.clear();
    }

private:
    Handler pick(const std::string& method, const std::string& path) const {
        Handler found;
        size_t longest = 0;
        const std::string key = method + " " + path;
        for (const auto& [route, h] : routes_) {
            if (key.rfind(route, 0) == 0 && route.size() >= longest) {
                longest = route.size();
                found = h;
            }
        }
        return found;
    }

    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::map<std::string, Handler> routes_;
    std::vector<Recorded> requests_;
};

// Discogs on a FakeServer: database searches answered by their parameters,
// releases by number, and pictures by path. Anything not installed is a
// search without results or a 404.
class FakeDiscogs {
public:
    using Params = std::map<std::string, std::string>;

    explicit FakeDiscogs(FakeServer& server) : state_(std::make_shared<State>()) {
        auto state = state_;
        server.on("GET", "/database/search", [state](const httplib::Request& req, httplib::Response& res) {
            Params key;
            for (const auto& [name, value] : req.params)
                if (name != "type" && name != "per_page") key[name] = value;
            std::lock_guard lock(state->mutex);
            const auto it = state->searches.find(key);
            res.set_content(it == state->searches.end() ? R"({"results": []})" : it->second, "application/json");
        });
        server.on("GET", "/releases/", [state](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lock(state->mutex);
            const auto it = state->releases.find(req.path.substr(std::string("/releases/").size()));
            if (it == state->releases.end()) {
                res.status = 404;
                res.set_content(R"({"message": "Release not found."})", "application/json");
                return;
            }
            res.status = it->second.second;
            res.set_content(it->second.first, "application/json");
        });
    }

    // The reply to a search with exactly these parameters (besides "type" and
    // "per_page"): {"results": RESULTS}, RESULTS being a JSON list.
    void search(const Params& params, const std::string& results) {
        std::lock_guard lock(state_->mutex);
        state_->searches[params] = "{\"results\": " + results + "}";
    }
    // The whole body of a search reply (to serve replies of the wrong shape).
    void search_body(const Params& params, const std::string& body) {
        std::lock_guard lock(state_->mutex);
        state_->searches[params] = body;
    }
    void release(const std::string& id, const std::string& body, int status = 200) {
        std::lock_guard lock(state_->mutex);
        state_->releases[id] = {body, status};
    }

private:
    struct State {
        std::mutex mutex;
        std::map<Params, std::string> searches;
        std::map<std::string, std::pair<std::string, int>> releases;
    };
    std::shared_ptr<State> state_;
};

// A picture at `path` of `server`.
inline void serve_image(FakeServer& server, const std::string& path, const std::string& bytes) {
    server.on("GET", path, [bytes](const httplib::Request&, httplib::Response& res) {
        res.set_content(bytes, "image/jpeg");
    });
}

// Accepts connections (the kernel completes them) and never answers.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(fd_, 16) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("no socket for the silent listener");
        port_ = ntohs(addr.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

private:
    int fd_ = -1;
    int port_ = 0;
};

// Waits short enough for tests and benchmarks: no spacing between
// MusicBrainz or AcoustID requests, `pause` between the two release-group
// search forms and at most `retry_cap` before a retry after a 503.
inline lookup::ServiceTiming quick_timing(std::chrono::milliseconds pause = std::chrono::milliseconds(0),
                                          std::chrono::milliseconds retry_cap = lookup::ServiceTiming{}.retry_after_cap) {
    lookup::ServiceTiming timing;
    timing.musicbrainz_interval = std::chrono::milliseconds(0);
    timing.acoustid_interval = std::chrono::milliseconds(0);
    timing.release_group_pause = pause;
    timing.retry_after_cap = retry_cap;
    return timing;
}

// An address on 127.0.0.1 where nothing listens: connections are refused.
inline std::string refusing_url() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
}

// ---- The DR database ----------------------------------------------------

// One row of the DR database's search table.
struct DrRow {
    std::string album;
    std::string href;  // the album cell's link, e.g. "/album/view/12"; none when empty
    std::string year;
    std::string dr;
    std::string dr_min;
    std::string dr_max;
    std::string source;
    int cells;  // a row can be cut short

    DrRow(std::string album_, std::string href_ = "", std::string year_ = "2001", std::string dr_ = "12",
          std::string dr_min_ = "10", std::string dr_max_ = "14", std::string source_ = "CD", int cells_ = 8)
        : album(std::move(album_)), href(std::move(href_)), year(std::move(year_)), dr(std::move(dr_)),
          dr_min(std::move(dr_min_)), dr_max(std::move(dr_max_)), source(std::move(source_)), cells(cells_) {}
};

inline std::string dr_row_html(const DrRow& r) {
    const std::string album = r.href.empty() ? r.album : "<a href=\"" + r.href + "\">" + r.album + "</a>";
    const std::string cells[] = {"<td>Artist</td>",
                                 "<td>" + album + "</td>",
                                 "<td>" + r.year + "</td>",
                                 "<td><span class=\"badge badge-dr dr" + r.dr + "\">" + r.dr + "</span></td>",
                                 "<td>" + r.dr_min + "</td>",
                                 "<td>" + r.dr_max + "</td>",
                                 "<td>44.1/16</td>",
                                 "<td>" + r.source + "</td>"};
    std::string html = "<tr>";
    for (int i = 0; i < r.cells && i < 8; ++i) html += cells[i];
    return html + "</tr>\n";
}

// A search result page as the site writes it: a heading row in <thead>,
// the rows in <tbody>.
inline std::string dr_search_page(const std::vector<DrRow>& rows) {
    std::string html =
        "<!DOCTYPE html><html><head><title>DR database</title></head><body>\n"
        "<table class=\"table\"><thead><tr><th>Artist</th><th>Album</th><th>Year</th><th>DR</th>"
        "<th>Min</th><th>Max</th><th>Format</th><th>Source</th></tr></thead>\n<tbody>\n";
    for (const auto& r : rows) html += dr_row_html(r);
    return html + "</tbody></table></body></html>\n";
}

// An album's detail page: one table row per heading and value.
inline std::string dr_detail_page(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string html = "<!DOCTYPE html><html><body><h1>Album</h1><table>\n";
    for (const auto& [heading, value] : fields) html += "<tr><th>" + heading + "</th><td>" + value + "</td></tr>\n";
    return html + "</table></body></html>\n";
}

// The DR database on a FakeServer: search pages chosen by the "album"
// parameter (an album without a page gets an empty table), detail pages by
// path. A detail page may be slow ("hang"): it then answers only when the
// site is destroyed, or after 5 s. Declare it after the server it uses.
class FakeDrDatabase {
public:
    struct Page {
        std::string body;
        std::string content_type = "text/html; charset=utf-8";
        int status = 200;
        bool hang = false;
        std::chrono::milliseconds delay{0};  // waited before answering (a slow network)
    };

    explicit FakeDrDatabase(FakeServer& server) : state_(std::make_shared<State>()) {
        auto state = state_;
        server.on("GET", "/", [state](const httplib::Request& req, httplib::Response& res) {
            state->answer(state->page_for("search:" + req.get_param_value("album"), {dr_search_page({})}), res, false);
        });
        server.on("GET", "/album/view/", [state](const httplib::Request& req, httplib::Response& res) {
            state->answer(state->page_for("detail:" + req.path, Page{"", "text/html", 404}), res, true);
        });
    }
    ~FakeDrDatabase() {
        std::lock_guard lock(state_->mutex);
        state_->released = true;
        state_->wake.notify_all();
    }
    FakeDrDatabase(const FakeDrDatabase&) = delete;
    FakeDrDatabase& operator=(const FakeDrDatabase&) = delete;

    void search(const std::string& album, const std::vector<DrRow>& rows) { search_page(album, {dr_search_page(rows)}); }
    void search_page(const std::string& album, Page page) { state_->set("search:" + album, std::move(page)); }
    void detail(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields) {
        detail_page(path, {dr_detail_page(fields)});
    }
    void detail_page(const std::string& path, Page page) { state_->set("detail:" + path, std::move(page)); }

    // Detail requests being answered right now, and the most seen at once.
    int details_in_flight() const { return state_->in_flight; }
    int most_details_at_once() const { return state_->most_at_once; }
    // Makes each detail request wait until `n` are in flight (or 2 s pass),
    // so a client that reads them one by one shows as never having more.
    void hold_details_until(int n) { state_->hold_until = n; }
    void reset_counts() { state_->most_at_once = 0; }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::map<std::string, Page> pages;
        bool released = false;
        std::atomic<int> in_flight{0};
        std::atomic<int> most_at_once{0};
        std::atomic<int> hold_until{0};

        void set(const std::string& key, Page page) {
            std::lock_guard lock(mutex);
            pages[key] = std::move(page);
        }
        Page page_for(const std::string& key, Page fallback) {
            std::lock_guard lock(mutex);
            const auto it = pages.find(key);
            return it == pages.end() ? fallback : it->second;
        }
        void answer(const Page& page, httplib::Response& res, bool detail) {
            std::unique_lock lock(mutex);
            if (detail) {
                most_at_once = std::max(most_at_once.load(), ++in_flight);
                wake.notify_all();
            }
            if (page.hang) {
                wake.wait_for(lock, std::chrono::seconds(5), [&] { return released; });
            } else if (page.delay.count() > 0) {
                wake.wait_for(lock, page.delay, [&] { return released; });
            }
            if (detail && hold_until > 0) {
                // Once `hold_until` were in flight together, nobody waits any more.
                wake.wait_for(lock, std::chrono::seconds(2), [&] { return released || most_at_once >= hold_until; });
            }
            if (detail) --in_flight;
            res.status = page.status;
            // Sent as it is: through a provider of known length httplib does
            // not compress, which would take minutes for a page of megabytes.
            auto body = std::make_shared<std::string>(page.body);
            res.set_content_provider(body->size(), page.content_type,
                                     [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                         sink.write(body->data() + offset, std::min(length, body->size() - offset));
                                         return true;
                                     });
        }
    };
    std::shared_ptr<State> state_;
};

}  // namespace fakes
