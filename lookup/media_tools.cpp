#include "lookup/media_tools.h"

#include "lookup/loudness.h"

namespace lookup::media_tools {

std::string input_path(const std::string& path) {
    // "name:..." would pick one of ffmpeg's protocols and "-name" would read as
    // an option; "./" keeps both a plain file of the current folder.
    if (!path.empty() && path[0] != '/' && (path[0] == '-' || path.find(':') != std::string::npos))
        return "./" + path;
    return path;
}

std::vector<std::string> probe_stream(const std::string& ffprobe, const std::string& path) {
    return {ffprobe, "-v", "quiet", "-print_format", "json", "-show_streams", "-select_streams", "a:0",
            input_path(path)};
}

std::vector<std::string> loudness(const std::string& ffmpeg, const std::string& path) {
    return {ffmpeg, "-i", input_path(path), "-filter_complex", kLoudnessGraph, "-map", "[out1]", "-f", "null",
            "-", "-map", "[out2]", "-f", "null", "-"};
}

std::vector<std::string> decode_mono_f32(const std::string& ffmpeg, const std::string& path, int rate) {
    return {ffmpeg, "-i", input_path(path), "-ac", "1", "-ar", std::to_string(rate), "-f", "f32le", "-acodec",
            "pcm_f32le", "-"};
}

}  // namespace lookup::media_tools
