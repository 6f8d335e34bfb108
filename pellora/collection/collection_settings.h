// Where the "Colección" window finds its index: the place chosen in the
// window (kept in "window.ini" beside the other settings), else the
// collection's default place, the same one pellora-scan uses.
#pragma once

#include <filesystem>

namespace pellora {

std::filesystem::path collection_index_path();
// Remembers `path` for the next runs; an empty path goes back to the default.
void set_collection_index_path(const std::filesystem::path& path);

}  // namespace pellora
