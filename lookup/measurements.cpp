#include "lookup/measurements.h"

#include <system_error>
#include <thread>

#include "lookup/dr_bridge.h"
#include "lookup/dr_database.h"
#include "lookup/images.h"

namespace lookup {

MeasurementJobs default_measurement_jobs() {
    MeasurementJobs jobs;
    jobs.dr = [](const std::string& path) { return calc_dr(path); };
    jobs.loudness = [](const std::string& path) { return analyze_loudness(path); };
    jobs.waveform = [](const std::string& path) { return generate_waveform(path, 800, 120); };
    jobs.spectrogram = [](const std::string& path) { return generate_spectrogram(path, 800, 200); };
    jobs.dr_database_search = [](const std::string& artist, const std::string& album) {
        return dr_database_search(artist, album);
    };
    jobs.dr_database_enrich = [](std::vector<PressingEntry> rows) { return dr_database_enrich(std::move(rows)); };
    return jobs;
}

namespace {

// Runs `job` and stores its value; a job that throws keeps the fallback.
template <typename T, typename Job>
void run_into(T& out, const Job& job) {
    try {
        out = job();
    } catch (...) {
    }
}

// Starts `task` on a new pool thread, or runs it here when no thread can be had.
template <typename Task>
void start(std::vector<std::jthread>& pool, Task task) {
    try {
        pool.emplace_back(task);
    } catch (const std::system_error&) {
        task();
    }
}

}  // namespace

Measurements measure(const std::string& path, const std::string& artist, const std::string& album,
                     const MeasurementJobs& jobs) {
    Measurements m;
    std::vector<PressingEntry> rows;
    {
        // Five threads, one job each; leaving the scope joins them all.
        std::vector<std::jthread> pool;
        pool.reserve(5);
        start(pool, [&] { run_into(m.dr, [&] { return jobs.dr(path); }); });
        start(pool, [&] { run_into(m.loudness, [&] { return jobs.loudness(path); }); });
        start(pool, [&] { run_into(m.waveform, [&] { return jobs.waveform(path); }); });
        start(pool, [&] { run_into(m.spectrogram, [&] { return jobs.spectrogram(path); }); });
        if (!artist.empty() && !album.empty()) {
            start(pool, [&] { run_into(rows, [&] { return jobs.dr_database_search(artist, album); }); });
        }
    }
    if (m.dr.empty()) m.dr = "NA";
    if (!rows.empty()) {
        m.dr_comparisons = rows;  // kept as they are when the enrichment fails
        run_into(m.dr_comparisons, [&] { return jobs.dr_database_enrich(rows); });
    }
    return m;
}

}  // namespace lookup
