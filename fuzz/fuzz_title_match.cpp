// The album and title clean-up: the loose title comparison, and the
// orchestrator's year prefix, trailing catalogue number and folder-year
// patterns over the tags and the path. Input: album, year, path and a second
// title, separated by NUL bytes.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/file/folder_catalog.h"
#include "lookup/pipeline/lookup_state.h"
#include "lookup/record/title_match.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parts = fuzzsupport::split_parts(data, size, 4);
    const std::string& album = parts[0];
    const std::string& year = parts[1];
    const std::string& path = parts[2];
    const std::string& other = parts[3];

    (void)lookup::_normalize_title(album);
    (void)lookup::_titles_match(album, other);
    if (!lookup::_titles_match(album, album) && !lookup::_normalize_title(album).empty())
        __builtin_trap();  // a title always matches itself

    lookup::LookupState s;
    s.record.path = path;
    s.folder = lookup::folder_name(path);
    if (!album.empty()) {
        s.record.album = album;
        s.tags.album = album;
    }
    if (!year.empty()) {
        s.record.year = year;
        s.tags.year = year;
    }
    lookup::clean_up_tag_fields(s);
    return 0;
}
