// Label, catalogue number and country read from an album folder's name.
// The input is the path text; the file system is never consulted.
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/file/folder_catalog.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::as_text(data, size);
    // As a file inside the named folder, and as the folder's path itself.
    for (const std::string& path : {text + "/01.flac", text}) {
        const auto found = lookup::parse_catalog_from_path(path);
        (void)lookup::folder_name(path);
        if (found.catno && found.catno->empty()) __builtin_trap();  // a number is never empty text
    }
    return 0;
}
