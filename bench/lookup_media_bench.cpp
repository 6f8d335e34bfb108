// Driver of the lookup benchmarks: one lookup, the file's decoding pass, or
// one measurement alone on its own decoding, with wall time and memory.
//
//   lookup_media_bench lookup FILE       the whole lookup (services as the environment says)
//   lookup_media_bench identify FILE     the lookup with the pass's results given: the identification alone
//   lookup_media_bench pass FILE         the decoding pass alone (DR, loudness, pictures, fingerprint)
//   lookup_media_bench JOB FILE [PNG]    one job on a decoding of its own: dr, loudness, waveform,
//                                        spectrogram, fingerprint (pictures written to PNG when named)
//
// Prints "seconds=S peak_rss_kb=K base_rss_kb=B".
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "lookup/measuring/dr_value.h"
#include "lookup/measuring/file_pass.h"
#include "lookup/measuring/fingerprint.h"
#include "lookup/measuring/images.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/measuring/loudness.h"
#include "lookup/services/settings.h"

namespace {

long peak_rss_kb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: %s lookup|identify|pass|dr|loudness|waveform|spectrogram|fingerprint FILE [PNG]\n",
                     argv[0]);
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
    if (job == "lookup") {
        const auto r = lookup::lookup(path);
        ok = r.dr != "NA" && r.lufs && r.waveform && r.spectrogram;
    } else if (job == "identify") {
        lookup::LookupOptions options;
        options.measurements.file_pass = [](const std::string& p, std::stop_token) {
            return lookup::ready_file_pass(lookup::audio_info(p), {"FP", 100}, {});
        };
        lookup::lookup(path, options);
    } else if (job == "pass") {
        const lookup::FilePass pass = lookup::start_file_pass(path);
        const auto m = lookup::wait_for_all(pass);
        ok = m.dr != "NA" && m.loudness.lufs && !m.waveform.empty() && !m.spectrogram.empty();
    } else if (job == "dr") {
        ok = lookup::calc_dr(path) != "NA";
    } else if (job == "loudness") {
        ok = lookup::analyze_loudness(path).lufs.has_value();
    } else if (job == "waveform") {
        ok = keep(lookup::generate_waveform(path));
    } else if (job == "spectrogram") {
        ok = keep(lookup::generate_spectrogram(path));
    } else if (job == "fingerprint") {
        ok = !lookup::fingerprint(path).fingerprint.empty();
    } else {
        std::fprintf(stderr, "unknown job %s\n", job.c_str());
        return 2;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f peak_rss_kb=%ld base_rss_kb=%ld\n", seconds, peak_rss_kb(), base);
    return ok ? 0 : 1;
}
