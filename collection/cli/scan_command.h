// The scan of pellora-scan: walks and measures the folders into the index
// (Ctrl-C stops it with what was measured kept), then reports on them.
#pragma once

#include <filesystem>

#include "collection/cli/scan_options.h"

namespace collection::cli {

int run_scan(const Options& o, const std::filesystem::path& index);

}  // namespace collection::cli
