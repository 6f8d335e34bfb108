// The command lines of the media tools (ffprobe, ffmpeg) that the pipeline
// runs, and their time limits. Callers pass the program path.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace lookup::media_tools {

inline constexpr std::chrono::seconds kProbeTimeout{15};
inline constexpr std::chrono::seconds kLoudnessTimeout{120};
inline constexpr std::chrono::seconds kDecodeTimeout{60};

// A path as the tools' input: relative paths that begin with '-' or hold a
// ':' get a leading "./", so they never read as an option or a protocol.
std::string input_path(const std::string& path);

// ffprobe -v quiet -print_format json -show_streams -select_streams a:0 PATH
std::vector<std::string> probe_stream(const std::string& ffprobe, const std::string& path);

// ffmpeg -i PATH -filter_complex GRAPH -map [out1] -f null - -map [out2] -f null -
std::vector<std::string> loudness(const std::string& ffmpeg, const std::string& path);

// ffmpeg -i PATH -ac 1 -ar RATE -f f32le -acodec pcm_f32le -
std::vector<std::string> decode_mono_f32(const std::string& ffmpeg, const std::string& path, int rate);

}  // namespace lookup::media_tools
