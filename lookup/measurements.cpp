/*
 * Joins a file's decoding pass with a DR database search keyed by artist and album, and gathers
 * both into one Measurements value. The search runs on its own thread while the calling thread
 * waits for the pass, and the two write to separate containers that are merged after the join. The
 * enrichment of the rows found comes last, on the calling thread. A job that throws a
 * std::exception loses its own result and leaves a note, and the other results still arrive.
 */
#include "lookup/measurements.h"

#include <system_error>
#include <thread>

#include "lookup/dr_database.h"

namespace lookup {

MeasurementJobs default_measurement_jobs() {
    MeasurementJobs jobs;
    jobs.file_pass = [](const std::string& path) { return start_file_pass(path); };
    jobs.dr_database_search = [](const std::string& artist, const std::string& album) {
        return dr_database_search(artist, album);
    };
    jobs.dr_database_enrich = [](std::vector<PressingEntry> rows) { return dr_database_enrich(std::move(rows)); };
    return jobs;
}

namespace {

// Runs `job` and stores its value; a job that throws keeps the fallback
// and, when `notes` is given, leaves a line saying why.
template <typename T, typename Job>
void run_into(T& out, const Job& job, std::vector<std::string>* notes, const char* what) {
    // `out` is assigned after the job has returned, so a throw leaves its earlier value whole. An
    // exception that left the search thread would end the program.
    try {
        out = job();
    } catch (const std::exception& e) {
        if (notes) notes->push_back(std::string(what) + e.what());
    }
}

}  // namespace

Measurements measure(const FilePass& pass, const std::string& artist, const std::string& album,
                     const MeasurementJobs& jobs) {
    Measurements m;
    std::vector<PressingEntry> rows;
    std::vector<std::string> search_notes;
    {
        // The thread runs a copy of `job`, whose references point at variables outside this block,
        // so they outlive the join at the closing brace.
        std::jthread search;
        auto job = [&] {
            run_into(rows, [&] { return jobs.dr_database_search(artist, album); }, &search_notes,
                     "No se pudo consultar la base de datos de DR: ");
        };
        if (!artist.empty() && !album.empty() && jobs.dr_database_search) {
            try {
                search = std::jthread(job);
            } catch (const std::system_error&) {
                job();  // no thread to be had: search here
            }
        }
        FileMeasurements file;
        run_into(file, [&] { return pass.measurements.get(); }, &m.notes,
                 "No se pudieron medir el DR, la sonoridad ni las imágenes: ");
        m.dr = file.dr.empty() ? "NA" : file.dr;
        m.loudness = file.loudness;
        m.waveform = std::move(file.waveform);
        m.spectrogram = std::move(file.spectrogram);
        m.provenance = file.provenance;
        m.notes.insert(m.notes.end(), file.notes.begin(), file.notes.end());
    }  // the search has ended here
    // Appended after the join, so the pass's notes come first whichever side ended first.
    m.notes.insert(m.notes.end(), search_notes.begin(), search_notes.end());
    if (!rows.empty()) {
        m.dr_comparisons = rows;  // kept as they are when the enrichment fails
        if (jobs.dr_database_enrich)
            run_into(m.dr_comparisons, [&] { return jobs.dr_database_enrich(rows); }, &m.notes,
                     "No se pudieron completar las comparaciones de DR: ");
    }
    return m;
}

}  // namespace lookup
