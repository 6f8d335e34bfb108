#include "lookup/pipeline/measurements.h"

#include <system_error>

#include "lookup/services/dr_database/dr_database.h"
#include "lookup/services/service_failure.h"

namespace lookup {

MeasurementJobs default_measurement_jobs() {
    MeasurementJobs jobs;
    jobs.file_pass = [](const std::string& path) { return start_file_pass(path); };
    jobs.dr_database_search = [](const std::string& artist, const std::string& album) {
        std::string failure;
        auto rows = dr_database_search(artist, album, &failure);
        // Rows found on one page count more than another page that failed.
        if (rows.empty() && !failure.empty()) throw ServiceError(failure);
        return rows;
    };
    jobs.dr_database_enrich = [](std::vector<PressingEntry> rows, std::vector<std::string>& notes) {
        return dr_database_enrich(std::move(rows), 10, &notes);
    };
    return jobs;
}

namespace {

// The search job's rows; its failure as a note.
Comparisons search(const std::string& artist, const std::string& album, const MeasurementJobs& jobs) {
    Comparisons c;
    try {
        c.rows = jobs.dr_database_search(artist, album);
    } catch (const ServiceError& e) {
        c.notes.push_back(e.note());
    } catch (const std::exception& e) {
        c.notes.push_back(std::string("No se pudo consultar la base de datos de DR: ") + e.what());
    }
    return c;
}

std::future<Comparisons> nothing() {
    std::promise<Comparisons> none;
    none.set_value({});
    return none.get_future();
}

}  // namespace

ComparisonSearch::ComparisonSearch(const std::string& artist, const std::string& album, const MeasurementJobs& jobs)
    : jobs_(jobs) {
    if (artist.empty() || album.empty() || !jobs.dr_database_search) {
        search_ = nothing();
        return;
    }
    try {
        search_ = std::async(std::launch::async, search, artist, album, std::cref(jobs));
    } catch (const std::system_error&) {
        search_ = std::async(std::launch::deferred, search, artist, album, std::cref(jobs));  // no thread: later, here
    }
}

bool ComparisonSearch::ready() const {
    return search_.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
}

Comparisons ComparisonSearch::finish() {
    Comparisons c = search_.get();
    if (c.rows.empty() || !jobs_.dr_database_enrich) return c;
    try {
        c.rows = jobs_.dr_database_enrich(c.rows, c.notes);
    } catch (const std::exception& e) {
        // The rows stay as they were found.
        c.notes.push_back(std::string("No se pudieron completar las comparaciones de DR: ") + e.what());
    }
    return c;
}

}  // namespace lookup
