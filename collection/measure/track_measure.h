// One file measured with one decode: DR, peak, RMS, integrated loudness,
// loudness range, true peak, provenance (not for lossy formats), the stream
// facts, the tags and the hash of its bytes. No pictures, no fingerprint.
#pragma once

#include <optional>
#include <stop_token>
#include <string>

#include "collection/collection.h"

namespace collection {

struct MeasuredTrack {
    TrackRow row;
    std::optional<std::string> content_hash;  // empty when the file could not be read through
    bool stopped = false;                     // the stop token ended it: keep nothing
};

MeasuredTrack measure_track(const std::string& path, bool lossy_format, std::stop_token stop);

// "FLAC 24/96", "WAV 16/44.1", "DSF DSD64", "MP3".
std::string format_text(const std::string& codec, const std::optional<long long>& bits,
                        const lookup::SampleRate& rate, bool lossy);

}  // namespace collection
