/*
 * Collects the heading and data cells of a detail page into a map in one pass over the HTML tree:
 * walk() feeds three callbacks that share the current key, value and two flags.
 */
#include "lookup/services/dr_database/dr_database_html.h"
#include "lookup/services/dr_database/dr_database_pages.h"
#include "common/text.h"

namespace lookup {

DrAlbumRecord parse_detail_page(std::string_view html) {
    const drhtml::Document doc(html);
    DrAlbumRecord record;
    bool in_heading = false, in_data = false;
    std::string key, value;
    auto on_start = [&](const GumboElement& e) {
        if (e.tag == GUMBO_TAG_TH) in_heading = true, key.clear();
        else if (e.tag == GUMBO_TAG_TD) in_data = true, value.clear();
    };
    auto on_text = [&](std::string_view t) {
        if (in_heading) key += common::text::trim(t);
        else if (in_data) value += common::text::trim(t);
    };
    auto on_end = [&](GumboTag tag) {
        if (tag == GUMBO_TAG_TH) {
            in_heading = false;
        } else if (tag == GUMBO_TAG_TD) {
            in_data = false;
            // Data cells before the first heading, or under an empty one, have no key and are
            // dropped.
            if (!key.empty()) record[key] = value;
        }
    };
    drhtml::walk(doc.root(), on_start, on_text, on_end);
    return record;
}

}  // namespace lookup
