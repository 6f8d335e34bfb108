// What pellora-scan does with its index alone: list the albums (with the
// exports) and mark them reviewed. These need no decoder, so the program
// that runs them starts at once; a scan runs in the scanning program
// (scan_command.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "collection/cli/scan_options.h"
#include "collection/collection.h"

namespace collection::cli {

// "pellora-scan: TEXT" on standard error, control characters escaped.
void say(const std::string& text);
int index_failure(const IndexError& e);

// Writes the requested exports and the terminal's report; false when a
// file could not be written.
bool write_outputs(const Options& o, const std::vector<AlbumRow>& albums);
// 2 on errors, 1 when something unreviewed is flagged, else 0.
int status_of(const std::vector<AlbumRow>& albums, bool errors);
// Whether `folder` is one of `roots` or lies below one.
bool under(const std::string& folder, const std::vector<std::string>& roots);

int run_list(const Options& o, const std::filesystem::path& index);
int run_review(const Options& o, const std::filesystem::path& index);

// The command line parsed and, when it asks for nothing but the index
// (help, version, a refused option, a review, a list), run: `status` is then
// the program's exit status. Without a status, a scan of `options` into
// `index` is asked for.
struct Start {
    std::optional<int> status;
    Options options;
    std::filesystem::path index;
};
Start start(int argc, char** argv);

}  // namespace collection::cli
