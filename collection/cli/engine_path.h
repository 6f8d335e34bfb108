// Where pellora-scan finds its scanning program: beside itself (the build
// folder), else where the install puts it (relative to the installed
// pellora-scan, so a package under any prefix finds it).
#pragma once

#include <filesystem>

namespace collection::cli {

inline constexpr const char* kEngineName = "pellora-scan-engine";

std::filesystem::path engine_path();

}  // namespace collection::cli
