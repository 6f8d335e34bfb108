// Pressing details that collectors write into album folder names, e.g.
// "Artist - Album (1987) [UICY-1234]" or "[1985, Label - CAT 123, Germany]".
#pragma once

#include <optional>
#include <string>

namespace lookup {

struct FolderCatalog {
    std::optional<std::string> label;
    std::optional<std::string> catno;
    std::optional<std::string> country;
};

// Last component of the file's parent folder ("" when there is none).
std::string folder_name(const std::string& path);

// Reads the path text only; the file system is not consulted. A disc folder
// (CD1, Disc 2, disk-3) is skipped in favour of its parent.
FolderCatalog parse_catalog_from_path(const std::string& path);

}  // namespace lookup
