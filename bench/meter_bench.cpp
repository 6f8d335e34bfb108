// Helper of bench/meter_speed.sh: times the meter's pieces in-process.
//   meter_bench compute FILE [repeats]   compute_ovra + sha1_track_v1 on the decoded matrix
//   meter_bench scan DIR THREADS         scan_mp of a folder
//   meter_bench measure DIR THREADS      the same files measured alone: run_mp on
//                                        THREADS threads, without the metadata pass
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "redudedid/measuring/audio_math.h"
#include "redudedid/measuring/audio_track.h"
#include "redudedid/measuring/compute_ovra.h"
#include "redudedid/measuring/dynamic_range_meter.h"

using namespace redudedid;
using Clock = std::chrono::steady_clock;

static double since(Clock::time_point t0) {
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[1];
    if (mode == "compute") {
        AudioTrack t;
        if (!t.open(argv[2])) return 1;
        const int repeats = argc > 3 ? std::atoi(argv[3]) : 5;
        // Starts above any plausible run time, so the first run replaces it; when the repeat count
        // is zero or not a number, the loop is skipped and 1e9 is what gets printed.
        double best = 1e9;
        int sink = 0;
        for (int i = 0; i < repeats; ++i) {
            const auto t0 = Clock::now();
            const OvraResult r = compute_ovra(t.Y, t.Fs);
            const std::string h = sha1_track_v1(t.Y, t.get_file_ext_code());
            // The clock is read before the results are folded into sink, and keeping the minimum
            // drops runs that other processes slowed down.
            best = std::min(best, since(t0));
            // Both results feed a value that is printed at the end, so the compiler cannot discard
            // the timed work as unused.
            sink += r.ovra + h[0];
        }
        std::printf("%.6f %.6f %d\n", t.time(), best, sink);
        return 0;
    }
    if (mode == "scan" && argc > 3) {
        DynamicRangeMeter dr;
        const auto t0 = Clock::now();
        const int n = dr.scan_mp(std::string(argv[2]), std::atoi(argv[3]));
        std::printf("%.6f %d\n", since(t0), n);
        return n > 0 ? 0 : 1;
    }
    if (mode == "measure" && argc > 3) {
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(argv[2]))
            if (AudioTrack::format_code(e.path().extension().string()) >= 0) files.push_back(e.path().string());
        // Directory iteration has no defined order; sorting hands the files out in the same order
        // on every run.
        std::sort(files.begin(), files.end());
        // Listing and sorting are already done here, so the time covers starting the threads,
        // measuring and joining.
        const auto t0 = Clock::now();
        // Shared by the workers: each atomic increment yields a different index, so no file is
        // measured twice. With 3 files and 2 workers, indexes 0 to 2 are measured, then the
        // workers draw 3 and 4 and stop.
        std::atomic<std::size_t> next{0};
        std::atomic<int> n{0};
        {
            // The jthread destructors join at the end of this block, so the elapsed time and n are
            // final when printed. What the workers capture by reference is declared outside the
            // block and outlives them.
            std::vector<std::jthread> pool;
            for (int w = 0; w < std::atoi(argv[3]); ++w)
                pool.emplace_back([&] {
                    for (std::size_t i = next++; i < files.size(); i = next++) {
                        // As scan_mp's workers decode: one codec thread each.
                        RunMpExtras extras;
                        // One codec thread only when several files meet several workers: 10 files
                        // on 8 threads give 1, a single file on 8 threads gives 0.
                        extras.decoder_threads = files.size() > 1 && std::atoi(argv[3]) > 1 ? 1 : 0;
                        if (!run_mp(files[i], nullptr, extras).fail) ++n;
                    }
                });
        }
        std::printf("%.6f %d\n", since(t0), n.load());
        return n > 0 ? 0 : 1;
    }
    return 2;
}
