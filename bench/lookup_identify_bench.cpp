// Driver of the identification benchmark: one lookup of FILE with every web
// service refusing connections and the measurements left out, so the wall
// time is the identification alone. Prints "seconds=S".
#include <chrono>
#include <cstdio>
#include <string>

#include "lookup/lookup.h"
#include "lookup/settings.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
        return 2;
    }
    lookup::init();
    lookup::LookupOptions options;
    options.measurements.dr = [](const std::string&) { return std::string("NA"); };
    options.measurements.loudness = [](const std::string&) { return lookup::LoudnessInfo{}; };
    options.measurements.waveform = [](const std::string&) { return lookup::Bytes(); };
    options.measurements.spectrogram = [](const std::string&) { return lookup::Bytes(); };
    const auto start = std::chrono::steady_clock::now();
    const auto r = lookup::lookup(argv[1], options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f confidence=%d\n", seconds, r.confidence);
    return 0;
}
