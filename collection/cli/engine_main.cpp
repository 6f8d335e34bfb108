// The scanning program behind pellora-scan: the same command line, run in
// full (scans as well as lists and reviews). pellora-scan hands its
// process over to it for a scan, so that listing never loads the decoders.
#include <iostream>

#include "collection/cli/commands.h"
#include "collection/cli/scan_command.h"
#include "collection/cli/scan_options.h"
#include "collection/collection.h"

int main(int argc, char** argv) {
    using namespace collection;
    const cli::Parsed parsed = cli::parse_options(argc, argv);
    if (parsed.exit_status) {
        (*parsed.exit_status == 0 ? std::cout : std::cerr) << parsed.text;
        return *parsed.exit_status;
    }
    const cli::Options& o = parsed.options;
    const std::filesystem::path index = o.index ? std::filesystem::path(*o.index) : default_index_path();
    if (o.review || o.unreview) return cli::run_review(o, index);
    if (o.list) return cli::run_list(o, index);
    return cli::run_scan(o, index);
}
