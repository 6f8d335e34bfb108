// Driver of the lookup benchmarks: runs the whole-file measurements of one
// file, together or one at a time, and reports wall time and memory.
//
//   lookup_media_bench all FILE          the measurement phase (all jobs on the pool)
//   lookup_media_bench JOB FILE [PNG]    one job alone: dr, loudness, waveform, spectrogram
//                                        (the pictures are written to PNG when named)
//
// Prints "seconds=S peak_rss_kb=K base_rss_kb=B".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "lookup/dr_bridge.h"
#include "lookup/images.h"
#include "lookup/loudness.h"
#include "lookup/measurements.h"
#include "lookup/settings.h"

namespace {

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s all|dr|loudness|waveform|spectrogram FILE [PNG]\n", argv[0]);
        return 2;
    }
    const std::string job = argv[1], path = argv[2];
    lookup::init();
    const long base = peak_rss_kb();
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    auto keep = [&](const lookup::Bytes& png) {
        if (argc == 4) std::ofstream(argv[3], std::ios::binary) << png;
        return !png.empty();
    };
    if (job == "all") {
        auto m = lookup::measure(path, "", "", lookup::default_measurement_jobs());
        ok = m.dr != "NA" && m.loudness.lufs && !m.waveform.empty() && !m.spectrogram.empty();
    } else if (job == "dr") {
        ok = lookup::calc_dr(path) != "NA";
    } else if (job == "loudness") {
        ok = lookup::analyze_loudness(path).lufs.has_value();
    } else if (job == "waveform") {
        ok = keep(lookup::generate_waveform(path));
    } else if (job == "spectrogram") {
        ok = keep(lookup::generate_spectrogram(path));
    } else {
        std::fprintf(stderr, "unknown job %s\n", job.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f peak_rss_kb=%ld base_rss_kb=%ld\n", seconds, peak_rss_kb(), base);
    return ok ? 0 : 1;
}
