// The whole-file measurements of one lookup and the search of the online DR
// database, as replaceable jobs. The file's decoding pass (file_pass.h)
// starts with the lookup and runs beside the identification; the search
// starts once artist and album are known and runs on a thread of its own.
// Neither writes the record: the lookup's thread takes their results.
#pragma once

#include <functional>
#include <future>
#include <stop_token>
#include <string>
#include <vector>

#include "lookup/measuring/file_pass.h"
#include "lookup/record/lookup_result.h"
#include "lookup/services/service_session.h"

namespace lookup {

struct MeasurementJobs {
    // Opens the file and starts its decoding pass (DR, loudness, waveform,
    // spectrogram, fingerprint, provenance), which a request on `stop` ends.
    std::function<FilePass(const std::string& path, std::stop_token stop)> file_pass;
    // Rows of the DR database for artist and album; run only when both are
    // known, with the lookup's service session.
    std::function<ServiceResult<std::vector<PressingEntry>>(const std::string& artist, const std::string& album,
                                                            const ServiceSession& session)>
        dr_database_search;
    // Turns the rows found into the comparison list (on the lookup's
    // thread); the failure of detail pages becomes a note.
    std::function<ServiceResult<std::vector<PressingEntry>>(std::vector<PressingEntry> rows,
                                                            const ServiceSession& session)>
        dr_database_enrich;
};

// start_file_pass, dr_database_search, dr_database_enrich.
MeasurementJobs default_measurement_jobs();

// The other pressings of the album, and why some could not be had.
struct Comparisons {
    std::vector<PressingEntry> rows;
    std::vector<std::string> notes;  // Spanish lines for the record
};

// The DR database search, started on a thread of its own (only with
// non-empty artist and album and a search job; otherwise it is over at
// once with nothing). A search that fails leaves no rows and a note.
class ComparisonSearch {
public:
    ComparisonSearch(const std::string& artist, const std::string& album, const MeasurementJobs& jobs,
                     const ServiceSession& session);
    bool ready() const;
    // Waits for the search, then enriches its rows on the calling thread.
    // A failed enrichment keeps the rows as found, with a note. Call once.
    Comparisons finish();

private:
    const MeasurementJobs& jobs_;
    ServiceSession session_;
    std::future<Comparisons> search_;
};

}  // namespace lookup
