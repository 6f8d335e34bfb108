// pellora-scan: measures whole folders of music into the collection's index
// and says which albums deserve attention. Exit status: 0 when everything
// was measured and nothing unreviewed is flagged, 1 when something is
// flagged, 2 on errors (a file or folder that could not be read, bad
// options, the index busy or unreadable), 130 when interrupted.
//
// This program lists, exports and marks albums from the index alone and
// loads no decoder, so it starts at once. A scan is run by the scanning
// program (engine_main.cpp), which takes this process's place with the same
// arguments, streams and signals: nothing is left running beside it.
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "collection/cli/commands.h"
#include "collection/cli/engine_path.h"

int main(int argc, char** argv) {
    using namespace collection;
    const cli::Start start = cli::start(argc, argv);
    if (start.status) return *start.status;
    const std::filesystem::path engine = cli::engine_path();
    ::execv(engine.c_str(), argv);
    cli::say("no se puede iniciar el programa que explora, " + engine.string() + " (" + std::strerror(errno) + ")");
    return 2;
}
