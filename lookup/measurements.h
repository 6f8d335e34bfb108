// The whole-file measurements of one lookup and the search of the online DR
// database. The file's decoding pass (file_pass.h) starts with the lookup
// and runs beside the identification; the search runs once artist and album
// are known. `measure` waits for both and hands the results back, so the
// caller's record is written by its own thread alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lookup/file_pass.h"
#include "lookup/lookup_result.h"
#include "lookup/loudness.h"

namespace lookup {

struct MeasurementJobs {
    // Opens the file and starts its decoding pass (DR, loudness, waveform,
    // spectrogram, fingerprint).
    std::function<FilePass(const std::string& path)> file_pass;
    // Rows of the DR database for artist and album; run only when both are known.
    std::function<std::vector<PressingEntry>(const std::string& artist, const std::string& album)>
        dr_database_search;
    // Turns the rows found into the comparison list (the caller's thread).
    std::function<std::vector<PressingEntry>(std::vector<PressingEntry> rows)> dr_database_enrich;
};

// start_file_pass, dr_database_search, dr_database_enrich.
MeasurementJobs default_measurement_jobs();

struct Measurements {
    std::string dr = "NA";
    LoudnessInfo loudness;
    Bytes waveform;
    Bytes spectrogram;
    std::vector<PressingEntry> dr_comparisons;
    std::optional<Provenance> provenance;
    std::vector<std::string> notes;  // Spanish lines for the record
};

// Runs the search (only with non-empty artist and album) on a thread of its
// own while the pass ends, then joins both. A failed search leaves no rows;
// a failed enrichment keeps the rows as found.
Measurements measure(const FilePass& pass, const std::string& artist, const std::string& album,
                     const MeasurementJobs& jobs);

}  // namespace lookup
