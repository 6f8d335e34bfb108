/*
 * Opens a file into an AudioTrack: old results are cleared, existence and extension are checked,
 * and a reader chosen by the extension fills in the rest. Failures come back as false with a
 * reason in the track.
 */
#include "redudedid/measuring/audio_track.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "redudedid/measuring/audio_file_reader.h"
#include "common/paths.h"

namespace fs = std::filesystem;

namespace redudedid {

int AudioTrack::format_code(std::string_view ext) {
    for (std::size_t i = 0; i < FORMATS.size(); ++i)
        if (FORMATS[i] == ext) return static_cast<int>(i);
    return -1;
}

bool AudioTrack::open(const std::string& file_name) {
    Y.clear();
    Fs = 0;
    channels = 0;
    facts.reset();
    error.clear();
    // With an error code the existence test does not throw; a failed query is treated as a missing
    // file.
    std::error_code ec;
    if (!fs::exists(fs::path(file_name), ec)) {
        error = "no such file";
        return false;
    }
    return read_track_new(file_name, *this);
}

bool AudioTrack::read_track_new(const std::string& file_name, AudioTrack& target) {
    const std::string ext = common::extension_lower(file_name);
    const int code = format_code(ext);
    if (code < 0) {
        target.error = "not a file type the meter reads";
        return false;
    }
    std::unique_ptr<AudioFileReader> reader;
    if (ext == ".wav") reader = std::make_unique<WavFileReader>();
    else reader = std::make_unique<AudioFileReader>();
    // Set before the read, so the type code is known even when decoding fails.
    target._ext = code;
    reader->decoder_threads = target.decoder_threads;
    return reader->read_audio_file_new(file_name, target);
}

double AudioTrack::time() const {
    // 441000 frames at 44100 Hz are 10 s; dividing as doubles keeps fractions of a second.
    return static_cast<double>(Y.rows()) / static_cast<double>(Fs);
}

}  // namespace redudedid
