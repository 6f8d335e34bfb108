// Stream facts of one file, asked of ffprobe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "lookup/lookup_result.h"

namespace lookup {

struct StreamInfo {
    std::optional<SampleRate> sample_rate;  // Hz, or "DSD64"... / "8467kHz" for DSD
    std::optional<long long> bit_depth;     // 1 for DSD; empty when unknown
    std::optional<long long> channels;
    std::optional<std::string> codec;       // empty text when the tool names none
};

// Runs `ffprobe -v quiet -print_format json -show_streams -select_streams a:0
// PATH` (15 s) and reads its first stream. Never throws; any failure gives
// all four fields empty.
StreamInfo audio_info(const std::string& path);
StreamInfo audio_info(const std::string& path, const std::string& ffprobe);

// The pure part: ffprobe's JSON text to the record.
StreamInfo parse_stream_info(std::string_view ffprobe_json);

// "DSD64", "DSD128", "DSD256", "DSD512", or the rate in whole kHz + "kHz".
std::string dsd_rate_label(long long true_rate_hz);

}  // namespace lookup
