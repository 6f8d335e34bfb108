// Requests to the DR database: the search page and the album detail page.
#include "lookup/services/dr_database/dr_database.h"

#include <atomic>
#include <set>

#include "lookup/services/dr_database/dr_database_charset.h"
#include "lookup/services/dr_database/dr_database_match.h"
#include "lookup/services/http_client.h"
#include "lookup/services/settings.h"

namespace lookup {

namespace {

// Milliseconds, so 10 seconds until changed. Atomic because the limit may be set on one thread
// while another is preparing a request.
std::atomic<long long> g_timeout_ms{10000};

constexpr Service kService = Service::dr_database;

// The page's text as UTF-8, or nothing with a failure unless the reply is a 200.
ServiceResult<std::optional<std::string>> get_page(const std::string& url, const http::Params& query,
                                                   const ServiceSession& session) {
    http::Request request;
    request.url = url;
    request.query = query;
    request.headers = {{"User-Agent", "Pellora/1.0"}};
    request.timeout = dr_database_timeout();
    const auto reply = session.ask(kService, request);
    if (reply.failure) return {std::nullopt, reply.failure};
    // Stricter than an error check: any status other than 200 is a failure, even another success
    // code, so the parsers only see the body of a 200.
    if (reply.value.status != 200) return {std::nullopt, status_failure(kService, reply.value)};
    return {body_as_utf8(reply.value.body, reply.value.content_type), std::nullopt};
}

}  // namespace

std::chrono::milliseconds dr_database_timeout() { return std::chrono::milliseconds(g_timeout_ms.load()); }
void set_dr_database_timeout(std::chrono::milliseconds limit) { g_timeout_ms.store(limit.count()); }

ServiceResult<std::vector<PressingEntry>> _dr_database_fetch(const std::string& artist, const std::string& album,
                                                             const ServiceSession& session) {
    // Read once, so the request and the parser work with the same site address even if the setting
    // changes in between.
    const std::string site = dr_db_url();
    const auto page = get_page(site + "/", {{"artist", artist}, {"album", album}}, session);
    if (!page.value) return {{}, page.failure};
    return {parse_search_page(*page.value, site), std::nullopt};
}

// Asks for one album variant after another and keeps the rows of the same album, then falls back
// to the artist alone. An empty result without a failure means that nothing matched; a failure is
// reported only when no row was kept.
ServiceResult<std::vector<PressingEntry>> dr_database_search(const std::string& artist, const std::string& album,
                                                             const ServiceSession& session) {
    ServiceResult<std::vector<PressingEntry>> result;
    const std::string target = _album_base(album);
    // No row can pass the same-album test, so there is nothing to ask.
    if (target.empty()) return result;
    std::vector<PressingEntry>& kept = result.value;
    // Shared by all the fetches, so a row with an already kept key is dropped wherever it turns up
    // again.
    std::set<std::string> seen;
    // Takes the rows by value so that kept ones can be moved out. The album test runs before the
    // key is inserted, so a rejected row cannot block a later one with the same key.
    auto keep_same_album = [&](ServiceResult<std::vector<PressingEntry>> rows) {
        // Only the first failure is remembered; a failed page does not stop the next variant.
        if (!result.failure) result.failure = std::move(rows.failure);
        for (auto& row : rows.value)
            if (_is_same_album(target, row) && seen.insert(dr_search_key(row)).second) kept.push_back(std::move(row));
    };
    for (const auto& variant : dr_search_variants(album)) {
        keep_same_album(_dr_database_fetch(artist, variant, session));
        if (!kept.empty()) break;
    }
    // An empty album widens the search to the artist; the same-album test still filters what comes
    // back.
    if (kept.empty()) keep_same_album(_dr_database_fetch(artist, "", session));
    // Rows found on one page count more than another page that failed.
    if (!kept.empty()) result.failure.reset();
    return result;
}

ServiceResult<std::optional<DrAlbumRecord>> dr_database_album(const std::string& url, const ServiceSession& session) {
    // The address is requested as given, with no added parameters.
    const auto page = get_page(url, {}, session);
    if (!page.value) return {std::nullopt, page.failure};
    return {parse_detail_page(*page.value), std::nullopt};
}

}  // namespace lookup
