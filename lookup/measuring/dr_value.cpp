/*
 * Turns the meter's measurement of a file into the text shown for it, and turns a missing value or
 * an exception from the measuring call into "NA" with a reason.
 */
#include "lookup/measuring/dr_value.h"

namespace lookup {

std::string dr_text(const redudedid::DrMeasurement& measurement, std::string* failure) {
    // Tested before the value, so an empty measurement reports "no samples" whatever `dr` holds.
    if (measurement.seconds <= 0) {
        if (failure) *failure = "no samples";
        return "NA";
    }
    // Zero passes and gives "0".
    if (measurement.dr < 0) {
        if (failure) *failure = "a negative DR value (" + std::to_string(measurement.dr) + ")";
        return "NA";
    }
    return std::to_string(measurement.dr);
}

std::string calc_dr(const std::string& path, std::string* failure, int codec_threads) {
    try {
        redudedid::decoding::RunOptions options;
        options.decoder_threads = codec_threads;
        return dr_text(redudedid::measure_file(path, options), failure);
    } catch (const std::exception& e) {  // a file the meter cannot measure, or no memory for it
        if (failure) *failure = e.what();
        return "NA";
    }
}

}  // namespace lookup
