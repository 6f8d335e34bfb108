// The scanning program behind pellora-scan: the same command line, run in
// full (scans as well as lists and reviews). pellora-scan hands its
// process over to it for a scan, so that listing never loads the decoders.
#include "collection/cli/commands.h"
#include "collection/cli/scan_command.h"

int main(int argc, char** argv) {
    using namespace collection;
    const cli::Start start = cli::start(argc, argv);
    if (start.status) return *start.status;
    return cli::run_scan(start.options, start.index);
}
