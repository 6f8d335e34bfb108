// Stream facts of one file as the decoder reports them: sample rate (or the
// DSD label), bit depth, channels, codec and the declared duration.
#pragma once

#include <optional>
#include <string>

#include "lookup/record/lookup_result.h"
#include "redudedid/decoding/decoder.h"

namespace lookup {

struct StreamInfo {
    std::optional<SampleRate> sample_rate;  // Hz, or "DSD64"... / "8467kHz" for DSD
    std::optional<long long> bit_depth;     // 1 for DSD; empty when unknown
    std::optional<long long> channels;
    std::optional<std::string> codec;       // empty text when the decoder names none
    std::optional<double> duration;         // seconds: the stream's, else the container's; empty when neither says
};

// The record from the first audio stream's facts. A DSD stream (codec name
// holding "dsd") is declared at one eighth of its true rate and gets its
// label and bit depth 1; a stream of 0 Hz and no channels is no audio.
StreamInfo stream_info_of(const redudedid::decoding::StreamFacts& facts);

// Opens the file for its facts alone. Never throws; a file that cannot be
// opened gives every field empty.
StreamInfo audio_info(const std::string& path);

// "DSD64", "DSD128", "DSD256", "DSD512", or the rate in whole kHz + "kHz".
std::string dsd_rate_label(long long true_rate_hz);

}  // namespace lookup
