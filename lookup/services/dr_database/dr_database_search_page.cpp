/*
 * Reads the search result table into rows and decides which album links may be followed.
 * parse_search_page runs walk() over the tree with three callbacks that share flags, the current
 * cell, the finished cells of the row and its link; a row is stored when its end tag arrives. The
 * link then passes through album_link_url, which compares scheme and authority with those of the
 * site through origin_of. A refused link costs the row its url, not its place in the result.
 */
#include "lookup/services/dr_database/dr_database_pages.h"

#include "lookup/services/dr_database/dr_database_html.h"
#include "common/text.h"

namespace lookup {

namespace {

using drhtml::attribute;

// Scheme and authority of an absolute address, lower-cased, with the
// scheme's default port left out.
struct Origin {
    std::string scheme;
    std::string authority;
    bool operator==(const Origin&) const = default;
};

std::optional<Origin> origin_of(std::string_view scheme, std::string_view authority) {
    Origin o{common::text::lower_ascii(scheme), common::text::lower_ascii(authority)};
    // With user info the real host stands after the "@", and a backslash may be read as a slash,
    // so such an authority gets no origin and its link is refused.
    if (o.authority.empty() || o.authority.find_first_of("@\\ ") != std::string::npos) return std::nullopt;
    const std::string default_port = o.scheme == "https" ? ":443" : o.scheme == "http" ? ":80" : "";
    // Under https "host:443" becomes "host" and so equals the bare form. The size test keeps an
    // authority that is nothing but the port from shrinking to empty.
    if (!default_port.empty() && o.authority.size() > default_port.size() &&
        o.authority.compare(o.authority.size() - default_port.size(), default_port.size(), default_port) == 0)
        o.authority.resize(o.authority.size() - default_port.size());
    return o;
}

// The authority of "//authority/..." (the text after the two slashes, up
// to the path, query or fragment).
std::string_view authority_after_slashes(std::string_view s) {
    // The caller must pass text that starts with the two slashes; they are removed unchecked.
    s.remove_prefix(2);
    return s.substr(0, s.find_first_of("/?#"));
}

// Length of a URI scheme followed by ":" at the start of `s`, or 0.
size_t scheme_length(std::string_view s) {
    if (s.empty() || !((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'))) return 0;
    for (size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return i;
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '-' || c == '.';
        if (!ok) return 0;
    }
    return 0;
}

}  // namespace

std::optional<std::string> album_link_url(std::string_view site, std::string_view href_in) {
    // As browsers do: tabs and line breaks anywhere are dropped, control
    // characters and blanks at both ends are trimmed.
    std::string href;
    for (char c : href_in)
        if (c != '\t' && c != '\n' && c != '\r') href += c;
    while (!href.empty() && static_cast<unsigned char>(href.back()) <= 0x20) href.pop_back();
    size_t lead = 0;
    while (lead < href.size() && static_cast<unsigned char>(href[lead]) <= 0x20) ++lead;
    href.erase(0, lead);
    if (href.empty()) return std::nullopt;

    std::string base(site);
    while (!base.empty() && base.back() == '/') base.pop_back();
    const size_t base_scheme = scheme_length(base);
    // A site without a usable scheme and host yields nothing even for relative links, since there
    // is no origin to hold them to.
    if (base_scheme == 0 || base.compare(base_scheme, 3, "://") != 0) return std::nullopt;
    const auto own = origin_of(std::string_view(base).substr(0, base_scheme),
                               authority_after_slashes(std::string_view(base).substr(base_scheme + 1)));
    if (!own) return std::nullopt;

    if (const size_t n = scheme_length(href); n > 0) {
        // Absolute: only our own scheme and host.
        if (href.compare(n, 3, "://") != 0) return std::nullopt;
        // n + 1 skips the scheme and its colon, leaving the text at the two slashes as
        // authority_after_slashes expects.
        const auto theirs = origin_of(std::string_view(href).substr(0, n),
                                      authority_after_slashes(std::string_view(href).substr(n + 1)));
        if (!theirs || !(*theirs == *own)) return std::nullopt;
        // Returned with its own spelling of host and port; the lower-cased origin serves only the
        // comparison.
        return href;
    }
    if (href.rfind("//", 0) == 0) {
        // Scheme-relative: takes our scheme, so only our host.
        const auto theirs = origin_of(own->scheme, authority_after_slashes(href));
        if (!theirs || !(*theirs == *own)) return std::nullopt;
        return own->scheme + ":" + href;
    }
    // Relative to the search page, which is the site's root.
    return base + (href[0] == '/' ? "" : "/") + href;
}

std::vector<PressingEntry> parse_search_page(std::string_view html, std::string_view site) {
    const drhtml::Document doc(html);
    std::vector<PressingEntry> entries;
    // The flags mirror the open elements, so cells outside a tbody, such as a header row, are
    // ignored.
    bool in_tbody = false, in_cell = false, in_badge = false;
    std::vector<std::string> row;
    std::string cell;
    std::string link;
    int column = 0;

    auto on_start = [&](const GumboElement& e) {
        switch (e.tag) {
            case GUMBO_TAG_TBODY:
                in_tbody = true;
                break;
            case GUMBO_TAG_TR:
                // Clearing the link here keeps a row without one from inheriting the url of the
                // row before.
                if (in_tbody) row.clear(), column = 0, link.clear();
                break;
            case GUMBO_TAG_TD:
                if (in_tbody) in_cell = true, cell.clear(), ++column;
                break;
            case GUMBO_TAG_A:
                // column counts from 1, so this is the cell stored as row[1]. If it holds several
                // matching links, the last one wins.
                if (in_cell && column == 2) {
                    const std::string_view href = attribute(e, "href");
                    if (href.find("/album/view/") != std::string_view::npos) link = href;
                }
                break;
            case GUMBO_TAG_SPAN:
                if (in_cell && attribute(e, "class").find("badge-dr") != std::string_view::npos) in_badge = true;
                break;
            default:
                break;
        }
    };
    auto on_text = [&](std::string_view t) {
        // Badge text replaces what the cell has gathered so far, where other text is appended, so
        // a label ahead of the badge does not end up in the DR value.
        if (in_badge) cell = common::text::trim(t);
        else if (in_cell) cell += common::text::trim(t);
    };
    auto on_end = [&](GumboTag tag) {
        switch (tag) {
            case GUMBO_TAG_TBODY:
                in_tbody = false;
                break;
            case GUMBO_TAG_SPAN:
                in_badge = false;
                break;
            case GUMBO_TAG_TD:
                if (in_cell) in_cell = false, row.push_back(cell);
                break;
            case GUMBO_TAG_TR:
                // Eight cells are the minimum that makes row[7] valid; shorter rows are skipped
                // whole.
                if (in_tbody && row.size() >= 8) {
                    PressingEntry e;
                    e.album = row[1];
                    e.year = row[2];
                    e.dr = row[3];
                    e.dr_min = row[4];
                    e.dr_max = row[5];
                    e.source = row[7];
                    // A refused link leaves url unset, and enrichment passes over rows without
                    // one.
                    if (!link.empty()) e.url = album_link_url(site, link);
                    entries.push_back(std::move(e));
                }
                break;
            default:
                break;
        }
    };
    drhtml::walk(doc.root(), on_start, on_text, on_end);
    return entries;
}

}  // namespace lookup
