// Reading audio files into an AudioTrack.
//
// `AudioFileReader` decodes the file in process (redudedid/decoding) into the
// form `ffmpeg -i FILE -ar 44100 out.wav` gave, 16-bit at 44100 Hz, without a
// temporary file; `WavFileReader` reads a WAV file directly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "redudedid/decoding/decoder.h"
#include "redudedid/measuring/sample_matrix.h"

namespace redudedid {

class AudioTrack;

// The facts of a WAV header that the reader needs.
struct WavFormat {
    int format_tag = 0;       // 1 PCM, 3 float...; the sub-format's for the extensible layout
    int channels = 0;
    int Fs = 0;
    int sample_width = 0;     // bytes per sample
    std::uint64_t data_offset = 0;
    std::uint64_t data_size = 0;  // bytes of sample data
};

// Reads the RIFF/WAVE chunks up to the data chunk (PCM, also in the
// extensible layout). Returns an error text, empty on success.
std::string parse_wav_header(std::istream& in, std::uint64_t file_size, WavFormat& fmt);

// Converts little-endian sample bytes to matrix values: 16-bit / 32769 and
// 8-bit (centred on 128) / 257 in single precision, 32-bit / 2^31 in double.
void convert_samples(const unsigned char* src, std::size_t n_values, int sample_width, float* dst);
void convert_samples(const unsigned char* src, std::size_t n_values, int sample_width, double* dst);

// Decodes a file into `target` in the meter's form (16-bit samples / 32769 at
// 44100 Hz, the source's channels) and keeps its stream facts in it. Throws
// decoding::DecodeError; writes nothing anywhere.
void decode_for_meter(const std::string& file_name, AudioTrack& target, const decoding::RunOptions& options = {});

// Reads a PCM WAV file into `target`; the error text, empty on success.
// Writes nothing anywhere.
std::string read_wav_file(const std::string& file_name, AudioTrack& target);

// True for the WAV files the meter reads itself: PCM (also in the extensible
// layout) of 1, 2 or 4 bytes per sample, and files whose header is damaged
// (the direct read says how). Every other WAV file (24-bit, float, other
// sub-formats) is decoded as the other formats are.
bool wav_read_directly(const std::string& file_name);

class AudioFileReader {
public:
    AudioFileReader();
    virtual ~AudioFileReader() = default;

    // Decodes the file into `target`; true on success.
    virtual bool read_audio_file_new(const std::string& file_name, AudioTrack& target);
    // Reads a PCM WAV file into `target`; on failure writes the error to the
    // message stream and returns false.
    bool read_wav(const std::string& file_name, AudioTrack& target);

    int decoder_threads = 0;  // codec threads, 0: libavcodec's choice

protected:
    void reset();
    int channels_ = 0;
    int Fs_ = 0;
    int sample_width_ = 0;
};

class WavFileReader : public AudioFileReader {
public:
    bool read_audio_file_new(const std::string& file_name, AudioTrack& target) override;
};

}  // namespace redudedid
