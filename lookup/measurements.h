// The whole-file measurements of one lookup, run side by side on a pool of
// five threads: DR value, loudness, waveform, spectrogram and the search of
// the online DR database. The jobs get only the path and the artist and
// album texts; their results are handed back after all have ended, so the
// caller's record is written by its own thread alone.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "lookup/lookup_result.h"
#include "lookup/loudness.h"

namespace lookup {

struct MeasurementJobs {
    std::function<std::string(const std::string& path)> dr;
    std::function<LoudnessInfo(const std::string& path)> loudness;
    std::function<Bytes(const std::string& path)> waveform;
    std::function<Bytes(const std::string& path)> spectrogram;
    // Rows of the DR database for artist and album; run only when both are known.
    std::function<std::vector<PressingEntry>(const std::string& artist, const std::string& album)>
        dr_database_search;
    // Turns the rows found into the comparison list (the caller's thread).
    std::function<std::vector<PressingEntry>(std::vector<PressingEntry> rows)> dr_database_enrich;
};

// calc_dr, analyze_loudness, generate_waveform (800 x 120),
// generate_spectrogram (800 x 200), dr_database_search, dr_database_enrich.
MeasurementJobs default_measurement_jobs();

struct Measurements {
    std::string dr = "NA";
    LoudnessInfo loudness;
    Bytes waveform;
    Bytes spectrogram;
    std::vector<PressingEntry> dr_comparisons;
};

// Starts the jobs in the order dr, loudness, waveform, spectrogram, search
// (the search only with non-empty artist and album) and waits for all. A
// job that throws leaves its empty result.
Measurements measure(const std::string& path, const std::string& artist, const std::string& album,
                     const MeasurementJobs& jobs);

}  // namespace lookup
