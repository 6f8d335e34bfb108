// The shared decoder on outside bytes: the first byte picks the extension
// (the demuxer's guess and the meter's reader follow it), the rest is the
// file, decoded and measured as the meter does, once on the calling thread
// and once with the branch on a thread of its own.
#include <cstdint>
#include <iterator>
#include <string>

#include "fuzz/fuzz_support.h"
#include "redudedid/measuring/measure_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kExtensions[] = {".flac", ".mp3", ".ogg", ".opus", ".m4a", ".wv",
                                              ".ape",  ".dsf", ".dff", ".wav",  ".wma", ".ac3"};
    const std::size_t pick = size > 0 ? data[0] % std::size(kExtensions) : 0;
    const std::string path = fuzzsupport::write_file(std::string("input") + kExtensions[pick],
                                                     size > 0 ? data + 1 : data, size > 0 ? size - 1 : 0);
    for (bool threads : {false, true}) {
        redudedid::decoding::RunOptions options;
        options.branch_threads = threads;
        try {
            (void)redudedid::measure_file(path, options);
        } catch (const redudedid::MeasureError&) {
            // refused or undecodable: the answer for most inputs
        }
    }
    return 0;
}
