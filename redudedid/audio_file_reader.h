// Reading audio files into an AudioTrack.
//
// `AudioFileReader` has ffmpeg decode the file into a temporary 44100 Hz PCM
// WAV file and reads that; `WavFileReader` reads a WAV file directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "redudedid/sample_matrix.h"

namespace redudedid {

class AudioTrack;

// The facts of a WAV header that the reader needs.
struct WavFormat {
    int channels = 0;
    int Fs = 0;
    int sample_width = 0;     // bytes per sample
    std::uint64_t data_offset = 0;
    std::uint64_t data_size = 0;  // bytes of sample data
};

// Reads the RIFF/WAVE chunks up to the data chunk (PCM, also in the
// extensible layout). Returns an error text, empty on success.
std::string parse_wav_header(std::istream& in, std::uint64_t file_size, WavFormat& fmt);

// The temporary WAV's name: the input's base name, "-", the nanosecond stamp
// and ".wav", the base name shortened (on a UTF-8 boundary) so that the whole
// name stays within 255 bytes.
std::string temp_wav_name(const std::string& input_base_name, long long stamp_ns);

// Converts little-endian sample bytes to matrix values: 16-bit / 32769 and
// 8-bit (centred on 128) / 257 in single precision, 32-bit / 2^31 in double.
void convert_samples(const unsigned char* src, std::size_t n_values, int sample_width, float* dst);
void convert_samples(const unsigned char* src, std::size_t n_values, int sample_width, double* dst);

class AudioFileReader {
public:
    AudioFileReader();
    virtual ~AudioFileReader() = default;

    virtual std::string get_cmd() const;
    virtual std::vector<std::string> get_cmd_options(const std::string& file_name,
                                                     const std::string& tmp_file) const;
    // Decodes the file into `target`; true on success.
    virtual bool read_audio_file_new(const std::string& file_name, AudioTrack& target);
    // Reads a PCM WAV file into `target`; on failure writes the error to the
    // message stream and returns false.
    bool read_wav(const std::string& file_name, AudioTrack& target);

protected:
    void reset();
    int channels_ = 0;
    int Fs_ = 0;
    int sample_width_ = 0;
};

class WavFileReader : public AudioFileReader {
public:
    std::string get_cmd() const override { return {}; }
    std::vector<std::string> get_cmd_options(const std::string&, const std::string&) const override {
        return {};
    }
    bool read_audio_file_new(const std::string& file_name, AudioTrack& target) override;
};

}  // namespace redudedid
