// The DR database search page: the Content-Type header value and the body
// (separated by the first NUL byte) turned into UTF-8, then the result
// table's rows and their album links.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/services/dr_database/dr_database_charset.h"
#include "lookup/services/dr_database/dr_database_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::split_parts(data, size, 2);
    const std::string html = lookup::body_as_utf8(parts[1], parts[0]);
    for (const auto& row : lookup::parse_search_page(html, "http://dr.example:8080"))
        if (row.url) (void)lookup::album_link_url("https://dr.example", *row.url);
    (void)lookup::album_link_url("http://dr.example:8080", parts[0]);
    return 0;
}
