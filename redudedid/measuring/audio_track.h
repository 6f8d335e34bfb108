// A decoded track: the sample matrix Y (frames x channels, about -1..+1), the
// sample rate, the channel count and the file-type code.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "redudedid/measuring/sample_matrix.h"

namespace redudedid {

namespace decoding {
struct StreamFacts;
}

class AudioTrack {
public:
    // Accepted extensions; the position is the file-type code that enters the
    // track fingerprint.
    static constexpr std::array<std::string_view, 14> FORMATS = {
        ".flac", ".mp3", ".ogg", ".opus", ".mp4", ".m4a", ".wav",
        ".wv",   ".ape", ".ac3", ".wma",  ".dsf", ".dff", ".oga"};

    // Position of `ext` (with its dot, compared exactly) in FORMATS, or -1.
    static int format_code(std::string_view ext);

    SampleMatrix Y;       // empty until a file is read
    int Fs = 0;           // Hz
    int channels = 0;
    int sample_width = 0; // bytes per sample of the WAV data read
    int _ext = -1;        // file-type code
    // The container's and stream's facts and tags, from the same opening of
    // the file that decoded it; empty for WAV files read directly.
    std::shared_ptr<const decoding::StreamFacts> facts;
    // Threads of the codec while decoding; 0: libavcodec's choice. Scans that
    // decode one file per core ask for 1.
    int decoder_threads = 0;
    // Why the last open failed (one line), empty after a successful one.
    std::string error;

    // Clears the track and reads the file; false when it is missing or cannot
    // be decoded, with the reason in `error`.
    bool open(const std::string& file_name);
    // Chooses the reader by the extension (lower-cased) and fills `target`.
    bool read_track_new(const std::string& file_name, AudioTrack& target);
    int get_file_ext_code() const { return _ext; }
    double time() const;  // seconds
};

}  // namespace redudedid
