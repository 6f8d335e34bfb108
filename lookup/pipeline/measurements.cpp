/*
 * Supplies the default jobs for a lookup's measurements and runs the DR database search beside the
 * caller. The constructor starts the search, ready() polls it without blocking, and finish()
 * collects the rows and enriches them on the calling thread. A std::exception from either database
 * job becomes a note next to whatever rows were obtained.
 */
#include "lookup/pipeline/measurements.h"

#include <system_error>

#include "lookup/services/dr_database/dr_database.h"

namespace lookup {

MeasurementJobs default_measurement_jobs() {
    MeasurementJobs jobs;
    jobs.file_pass = [](const std::string& path, std::stop_token stop) {
        FilePassOptions pass;
        pass.stop = stop;
        return start_file_pass(path, pass);
    };
    jobs.dr_database_search = [](const std::string& artist, const std::string& album, const ServiceSession& session) {
        return dr_database_search(artist, album, session);
    };
    jobs.dr_database_enrich = [](std::vector<PressingEntry> rows, const ServiceSession& session) {
        return dr_database_enrich(std::move(rows), 10, session);
    };
    return jobs;
}

namespace {

// The search job's rows; its failure as a note.
Comparisons search(const std::string& artist, const std::string& album, const MeasurementJobs& jobs,
                   const ServiceSession& session) {
    Comparisons c;
    try {
        auto found = jobs.dr_database_search(artist, album, session);
        // Rows are taken before the failure is looked at, so a reply that carries both keeps both.
        c.rows = std::move(found.value);
        if (found.failed()) c.notes.push_back(found.failure->note);
    } catch (const std::exception& e) {
        c.notes.push_back(std::string("No se pudo consultar la base de datos de DR: ") + e.what());
    }
    return c;
}

// An already fulfilled future, so ready() and finish() need no special case when there is nothing
// to search.
std::future<Comparisons> nothing() {
    std::promise<Comparisons> none;
    none.set_value({});
    return none.get_future();
}

}  // namespace

ComparisonSearch::ComparisonSearch(const std::string& artist, const std::string& album, const MeasurementJobs& jobs,
                                   const ServiceSession& session)
    : jobs_(jobs), session_(session) {
    if (artist.empty() || album.empty() || !jobs.dr_database_search) {
        search_ = nothing();
        return;
    }
    try {
        // The task holds the jobs by reference and the session by copy: the MeasurementJobs object
        // must outlive this one.
        search_ = std::async(std::launch::async, search, artist, album, std::cref(jobs), session);
    } catch (const std::system_error&) {
        // No thread to be had: later, on the caller's.
        search_ = std::async(std::launch::deferred, search, artist, album, std::cref(jobs), session);
    }
}

bool ComparisonSearch::ready() const {
    // A deferred search counts as ready too, though it has yet to run: finish() then does the work
    // on its caller's thread.
    return search_.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
}

Comparisons ComparisonSearch::finish() {
    Comparisons c = search_.get();
    if (c.rows.empty() || !jobs_.dr_database_enrich) return c;
    try {
        // Passes a copy, so the rows found are still there if the job throws.
        auto enriched = jobs_.dr_database_enrich(c.rows, session_);
        c.rows = std::move(enriched.value);
        if (enriched.failed()) c.notes.push_back(enriched.failure->note);
    } catch (const std::exception& e) {
        // The rows stay as they were found.
        c.notes.push_back(std::string("No se pudieron completar las comparaciones de DR: ") + e.what());
    }
    return c;
}

}  // namespace lookup
