// The two kinds of DR database page, read with the gumbo HTML parser: the
// search result table (one PressingEntry per row) and an album's detail
// page (its heading cells and the data cells that follow them). Both take
// UTF-8 text (see dr_database_charset.h); malformed markup is repaired the
// way browsers repair it, so unclosed cells still end where the next one
// starts, and elements the parser had to invent (a <tbody> the page never
// wrote) count as absent.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/record/lookup_result.h"

namespace lookup {

// Heading text -> data text of a detail page ("Label", "Country",
// "Catalog number", "Comment", ...).
using DrAlbumRecord = std::map<std::string, std::string>;

// Rows of every <tbody> of a search page with at least 8 cells: album (2nd
// cell), year, dr (the "badge-dr" span of the 4th cell), dr_min, dr_max and
// source (8th cell), each trimmed; url from the 2nd cell's "/album/view/"
// link, made absolute against `site` (see album_link_url).
std::vector<PressingEntry> parse_search_page(std::string_view html, std::string_view site);

// Each <th>'s text mapped to the text of the <td> that follows it (a later
// cell under the same heading wins).
DrAlbumRecord parse_detail_page(std::string_view html);

// Where a table link may lead: a relative link is joined to `site` (the DR
// database's scheme and host); an absolute or scheme-relative one is kept
// only when it names the same scheme and host (and port); anything else
// (another host, another scheme, user info) gives nothing, so a page can
// never send the client elsewhere.
std::optional<std::string> album_link_url(std::string_view site, std::string_view href);

}  // namespace lookup
