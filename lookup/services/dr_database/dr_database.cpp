// Requests to the DR database: the search page and the album detail page.
#include "lookup/services/dr_database/dr_database.h"

#include <atomic>
#include <set>

#include "lookup/services/dr_database/dr_database_charset.h"
#include "lookup/services/dr_database/dr_database_match.h"
#include "lookup/services/http_client.h"
#include "lookup/services/service_failure.h"
#include "lookup/services/settings.h"

namespace lookup {

namespace {

std::atomic<long long> g_timeout_ms{10000};

constexpr std::string_view kSite = "La base de datos de DR";

// The page's text as UTF-8, or nothing unless the reply is a 200 (then
// `failure`, when given and still empty, says why).
std::optional<std::string> get_page(const std::string& url, const http::Params& query, std::string* failure) {
    http::Request request;
    request.url = url;
    request.query = query;
    request.headers = {{"User-Agent", "Pellora/1.0"}};
    request.timeout = dr_database_timeout();
    const http::Response r = http::send(request);
    if (!r.completed || r.status != 200) {
        if (failure && failure->empty()) {
            *failure = service_note(kSite, r);
            if (failure->empty()) *failure = std::string(kSite) + " respondió con el estado " + std::to_string(r.status);
        }
        return std::nullopt;
    }
    return body_as_utf8(r.body, r.content_type);
}

}  // namespace

std::chrono::milliseconds dr_database_timeout() { return std::chrono::milliseconds(g_timeout_ms.load()); }
void set_dr_database_timeout(std::chrono::milliseconds limit) { g_timeout_ms.store(limit.count()); }

std::vector<PressingEntry> _dr_database_fetch(const std::string& artist, const std::string& album, std::string* failure) {
    const std::string site = dr_db_url();
    const auto page = get_page(site + "/", {{"artist", artist}, {"album", album}}, failure);
    if (!page) return {};
    return parse_search_page(*page, site);
}

std::vector<PressingEntry> dr_database_search(const std::string& artist, const std::string& album,
                                              std::string* failure) {
    const std::string target = _album_base(album);
    // No row can pass the same-album test, so there is nothing to ask.
    if (target.empty()) return {};
    std::vector<PressingEntry> kept;
    std::set<std::string> seen;
    auto keep_same_album = [&](std::vector<PressingEntry> rows) {
        for (auto& row : rows)
            if (_is_same_album(target, row) && seen.insert(dr_search_key(row)).second) kept.push_back(std::move(row));
    };
    for (const auto& variant : dr_search_variants(album)) {
        keep_same_album(_dr_database_fetch(artist, variant, failure));
        if (!kept.empty()) return kept;
    }
    keep_same_album(_dr_database_fetch(artist, "", failure));
    return kept;
}

std::optional<DrAlbumRecord> dr_database_album(const std::string& url, std::string* failure) {
    const auto page = get_page(url, {}, failure);
    if (!page) return std::nullopt;
    return parse_detail_page(*page);
}

}  // namespace lookup
