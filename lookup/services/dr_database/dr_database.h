// The online DR database: the DR values it publishes for other pressings of
// the file's album. A search reads the site's result table (at most four
// pages: three spellings of the album, then the artist alone); enrichment
// reads each kept row's detail page for label, country, catalogue number
// and engineer, six pages at a time. Nothing here throws: a page that
// cannot be had only gives fewer rows or fewer details, and the result's
// failure says why (service_result.h).
//
// The site's address is dr_db_url() (settings.h). Requests are GETs with
// the User-Agent "Pellora/1.0" and a time limit (10 s by default).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "lookup/services/dr_database/dr_database_pages.h"
#include "lookup/record/lookup_result.h"
#include "lookup/services/service_session.h"

namespace lookup {

// Rows of one search page for artist and album (the album may be empty),
// not yet filtered or enriched; empty, with a failure, on a failed request
// or a status other than 200.
ServiceResult<std::vector<PressingEntry>> _dr_database_fetch(const std::string& artist, const std::string& album,
                                                             const ServiceSession& session = {});

// The rows that belong to the album, in the order found, without repeats.
// An album whose base is empty (no letters a-z, no digits) cannot match
// any row, so no request is made for it. Fails only when no row was found
// and a page could not be had (rows found count more than a page lost).
ServiceResult<std::vector<PressingEntry>> dr_database_search(const std::string& artist, const std::string& album,
                                                             const ServiceSession& session = {});

// An album's detail page as heading -> data; nothing, with a failure, on a
// failed request or a status other than 200.
ServiceResult<std::optional<DrAlbumRecord>> dr_database_album(const std::string& url,
                                                              const ServiceSession& session = {});

// Drops repeated pressings (see dr_comparison_key), keeps the first `max`,
// and fills label, country, catno (and engineer when the comment names one)
// of every kept row that has a url from its detail page, at most six pages
// at a time. Returns when every page has arrived or failed; a failed page
// leaves its row as it was, and the failure's note says how many pages
// failed and why the first did.
ServiceResult<std::vector<PressingEntry>> dr_database_enrich(std::vector<PressingEntry> entries, size_t max = 10,
                                                             const ServiceSession& session = {});

// How many detail pages are read at the same time.
inline constexpr size_t kDrDetailThreads = 6;

// Time limit of each DR database request, for the whole process (10 s;
// test suites shorten it).
std::chrono::milliseconds dr_database_timeout();
void set_dr_database_timeout(std::chrono::milliseconds limit);

}  // namespace lookup
