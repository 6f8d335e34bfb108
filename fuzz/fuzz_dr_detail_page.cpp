// The DR database album page: the Content-Type header value and the body
// (separated by the first NUL byte) turned into UTF-8, then the heading and
// data cells of the page.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/services/dr_database/dr_database_charset.h"
#include "lookup/services/dr_database/dr_database_pages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::split_parts(data, size, 2);
    (void)lookup::parse_detail_page(lookup::body_as_utf8(parts[1], parts[0]));
    return 0;
}
