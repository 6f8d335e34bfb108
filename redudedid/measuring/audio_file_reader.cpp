/*
 * Fills an AudioTrack with samples along one of two paths: decoding in process, or parsing a PCM
 * WAV file by hand. For WAV files a look at the header decides between them, and the chosen path
 * then opens the file anew. The free functions do the work on the track; the reader methods around
 * them turn failures into the track's error text, copy the format into the reader and log the time
 * taken.
 */
#include "redudedid/measuring/audio_file_reader.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>

#include "redudedid/measuring/audio_track.h"
#include "redudedid/ovra_global.h"
#include "redudedid/out_messages.h"
#include "redudedid/measuring/measure_file.h"

namespace fs = std::filesystem;

namespace redudedid {
namespace {

// Assembling the value from single bytes gives the same result on any host byte order and needs no
// alignment of p.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

// The steady clock is not moved by changes to the system time, so the difference cannot be
// negative.
double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void log_clock(const char* what, std::chrono::steady_clock::time_point t0, const char* unit) {
    if (!log_enabled(LogLevel::info)) return;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s: Clock: %.8f%s", what, seconds_since(t0), unit);
    ovra_log_info(buf);
}

template <typename T>
void convert(const unsigned char* src, std::size_t n, int width, T* dst) {
    switch (width) {
        // Byte 0 gives -128/257, about -0.498, and byte 255 gives 127/257, about 0.494.
        case 1:  // unsigned bytes, 128 is zero
            for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<T>(static_cast<float>(int(src[i]) - 128) / 257.0f);
            break;
        // The cast to a signed 16-bit type restores the sign: bytes 00 80 are 0x8000, that is
        // -32768, and give about -0.99997. The divisor 32769 keeps every value strictly inside
        // -1..+1.
        case 2:
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = static_cast<T>(static_cast<float>(static_cast<std::int16_t>(le16(src + 2 * i))) / 32769.0f);
            break;
        case 4:
            // 2147483649 as a single-precision constant is 2^31.
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = static_cast<T>(static_cast<double>(static_cast<std::int32_t>(le32(src + 4 * i))) /
                                        static_cast<double>(2147483649.0f));
            break;
        // Another width leaves dst untouched, so callers check the width before they convert.
        default:
            break;
    }
}

}  // namespace

void convert_samples(const unsigned char* src, std::size_t n, int width, float* dst) { convert(src, n, width, dst); }
void convert_samples(const unsigned char* src, std::size_t n, int width, double* dst) { convert(src, n, width, dst); }

// Walks the chunks from the start of the stream, which must stand at byte 0. Fields are stored as
// they are read and stay set when a later check fails; wav_read_directly relies on that to see the
// format of a file that is refused here.
std::string parse_wav_header(std::istream& in, std::uint64_t file_size, WavFormat& fmt) {
    unsigned char riff[12];
    if (!in.read(reinterpret_cast<char*>(riff), 12) || std::memcmp(riff, "RIFF", 4) != 0 ||
        std::memcmp(riff + 8, "WAVE", 4) != 0)
        return "file does not start with RIFF id";
    std::uint64_t pos = 12;
    bool have_fmt = false;
    while (true) {
        unsigned char hdr[8];
        if (!in.read(reinterpret_cast<char*>(hdr), 8)) return have_fmt ? "data chunk missing" : "fmt chunk missing";
        pos += 8;
        const std::uint64_t size = le32(hdr + 4);
        if (std::memcmp(hdr, "fmt ", 4) == 0) {
            // The lower bound covers the fields read below, up to byte 15; the upper bound is the
            // size of the buffer f.
            if (size < 16 || size > 4096) return "bad fmt chunk";
            unsigned char f[4096];
            if (!in.read(reinterpret_cast<char*>(f), static_cast<std::streamsize>(size))) return "bad fmt chunk";
            std::uint16_t tag = le16(f);
            // In the extensible layout the real format is in the first two bytes of the sub-format
            // GUID, bytes 24 and 25 of the chunk, hence the minimum of 26.
            if (tag == kFormatExtensible && size >= 26) tag = le16(f + 24);  // sub-format GUID
            // Stored before the check below, so that the caller knows the tag of a format that is
            // turned down.
            fmt.format_tag = tag;
            if (tag != kFormatPcm) return "unknown format: " + std::to_string(tag);
            fmt.channels = le16(f + 2);
            fmt.Fs = static_cast<int>(le32(f + 4));
            const int bits = le16(f + 14);
            // Rounds up to whole bytes: 12 bits take 2 bytes, 24 bits take 3.
            fmt.sample_width = (bits + 7) / 8;
            if (fmt.channels < 1) return "bad # of channels";
            if (fmt.sample_width < 1) return "bad sample width";
            have_fmt = true;
        } else if (std::memcmp(hdr, "data", 4) == 0) {
            if (!have_fmt) return "data chunk before fmt chunk";
            fmt.data_offset = pos;
            fmt.data_size = size;
            // With data starting at byte 44 of a 1044-byte file and a stated size of 2000, the
            // text reads "1000 of 2000 bytes".
            if (pos + size > file_size) return "truncated data: " + std::to_string(file_size - pos) +
                                              " of " + std::to_string(size) + " bytes";
            return {};
        } else {
            // RIFF chunks are padded to an even length: a chunk of 5 bytes is skipped as 6.
            in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
            if (!in) return "truncated chunk";
        }
        pos += size + (size & 1);
        // Seeking past the end of a file does not by itself fail, so the position is also compared
        // with the file size.
        if (pos > file_size) return "truncated chunk";
    }
}

AudioFileReader::AudioFileReader() = default;

void AudioFileReader::reset() {
    channels_ = 0;
    Fs_ = 0;
    sample_width_ = 0;
}

void decode_for_meter(const std::string& file_name, AudioTrack& target, const decoding::RunOptions& options) {
    decoding::Decoder decoder(file_name);
    // The facts are kept before decoding: a file whose samples fail still
    // has its tags and stream facts, as a separate probe had them.
    target.facts = std::make_shared<const decoding::StreamFacts>(decoder.facts());
    // An unknown duration is passed as 0.
    MeterSampleSink sink(decoder.facts().duration.value_or(0.0));
    decoder.run({meter_branch(sink)}, options);
    Matrix<float> m = sink.take_matrix();
    // A stream without samples still has its channels, as in the empty WAV
    // file the ffmpeg program wrote for it.
    const int channels = sink.channels() > 0 ? sink.channels() : decoder.facts().channels;
    // An empty matrix still gets its column count, so its shape agrees with target.channels.
    if (m.cols == 0) m.cols = static_cast<std::size_t>(channels);
    target.Y = SampleMatrix(std::move(m));
    // Rate and width describe the form the samples were brought to, not the source: a 96 kHz,
    // 24-bit file also ends with 44100 and 2 here.
    target.Fs = 44100;
    target.channels = channels;
    target.sample_width = 2;
}

bool AudioFileReader::read_audio_file_new(const std::string& file_name, AudioTrack& target) {
    const auto t0 = std::chrono::steady_clock::now();
    // Only DecodeError becomes a false return; other exceptions, such as a failed allocation, pass
    // through to the caller.
    try {
        decoding::RunOptions options;
        options.decoder_threads = decoder_threads;
        decode_for_meter(file_name, target, options);
    } catch (const decoding::DecodeError& e) {
        // The caller reports the file as failed, with this reason.
        if (log_enabled(LogLevel::info)) ovra_log_info(std::string("AudioFileReader.read_audio_file_new: ") + e.what());
        target.error = e.what();
        // Samples and format are cleared together so no half-filled track is left; the facts stay,
        // as decode_for_meter intends.
        target.Y.clear();
        target.Fs = 0;
        target.channels = 0;
        return false;
    }
    channels_ = target.channels;
    Fs_ = target.Fs;
    sample_width_ = target.sample_width;
    log_clock("AudioFileReader.read_audio_file_new", t0, "");
    return true;
}

// Each step runs only while the error text is empty, so the first failure is the one reported. The
// target is changed only after all samples have been read.
std::string read_wav_file(const std::string& file_name, AudioTrack& target) {
    std::string error;
    try {
        std::ifstream in(file_name, std::ios::binary);
        std::error_code ec;
        const std::uint64_t file_size = fs::file_size(fs::path(file_name), ec);
        WavFormat fmt;
        if (!in || ec) error = "cannot open the file";
        else error = parse_wav_header(in, file_size, fmt);
        // convert_samples has no case for other widths, such as the 3 bytes of 24-bit data, and
        // would leave the matrix unfilled.
        if (error.empty() && fmt.sample_width != 1 && fmt.sample_width != 2 && fmt.sample_width != 4)
            error = "sample width of " + std::to_string(fmt.sample_width) + " bytes is not supported";
        if (error.empty()) {
            const std::size_t frame_bytes = static_cast<std::size_t>(fmt.channels) * fmt.sample_width;
            // The division drops an incomplete last frame: 1003 bytes of 4-byte frames are 250
            // frames.
            const std::size_t frames = fmt.data_size / frame_bytes;
            in.seekg(static_cast<std::streamoff>(fmt.data_offset));
            // Read straight into the matrix, a slice at a time: no second full copy.
            const std::size_t chunk_frames = std::max<std::size_t>(1, (1u << 20) / frame_bytes);
            // The slice is at most 1 MiB of whole frames: 262144 frames for 16-bit stereo. No
            // frame is split between two reads.
            std::vector<unsigned char> buf(chunk_frames * frame_bytes);
            // Generic over the matrix type, so the float and the double matrix share one loop;
            // false means the file ended early.
            auto fill = [&](auto& m) {
                for (std::size_t done = 0; done < frames;) {
                    const std::size_t n = std::min(chunk_frames, frames - done);
                    if (!in.read(reinterpret_cast<char*>(buf.data()), static_cast<std::streamsize>(n * frame_bytes)))
                        return false;
                    convert_samples(buf.data(), n * fmt.channels, fmt.sample_width, m.data.data() + done * fmt.channels);
                    done += n;
                }
                return true;
            };
            bool ok;
            // A float has 24 significant bits, too few for 32-bit samples, so these go into a
            // double matrix.
            if (fmt.sample_width == 4) {
                Matrix<double> m(frames, static_cast<std::size_t>(fmt.channels));
                ok = fill(m);
                if (ok) target.Y = SampleMatrix(std::move(m));
            } else {
                Matrix<float> m(frames, static_cast<std::size_t>(fmt.channels));
                ok = fill(m);
                if (ok) target.Y = SampleMatrix(std::move(m));
            }
            if (!ok) error = "truncated data";
            else {
                target.channels = fmt.channels;
                target.Fs = fmt.Fs;
                target.sample_width = fmt.sample_width;
            }
        }
    } catch (const std::exception& e) {  // allocation of an absurd size, mostly
        error = e.what();
    }
    return error;
}

bool wav_read_directly(const std::string& file_name) {
    std::ifstream in(file_name, std::ios::binary);
    std::error_code ec;
    const std::uint64_t file_size = fs::file_size(fs::path(file_name), ec);
    // A file that cannot be opened is claimed here, so that the direct read reports the error.
    if (!in || ec) return true;
    WavFormat fmt;
    const std::string error = parse_wav_header(in, file_size, fmt);
    // Must come before the error test, since the parser reports a non-PCM format as an error too.
    // Tag 0 means that no format was stored, which counts as a damaged header.
    if (fmt.format_tag != 0 && fmt.format_tag != kFormatPcm) return false;
    if (!error.empty()) return true;
    return fmt.sample_width == 1 || fmt.sample_width == 2 || fmt.sample_width == 4;
}

bool AudioFileReader::read_wav(const std::string& file_name, AudioTrack& target) {
    const auto t0 = std::chrono::steady_clock::now();
    const std::string error = read_wav_file(file_name, target);
    // The reader's own copy of the format is cleared as well, so it does not keep that of an
    // earlier file.
    if (!error.empty()) {
        reset();
        target.error = error;
        print_msg("Unexpected error: " + error);
        print_msg("\n - ERROR ! ");
        return false;
    }
    channels_ = target.channels;
    Fs_ = target.Fs;
    sample_width_ = target.sample_width;
    log_clock("AudioFileReader.read_wav", t0, "s");
    return true;
}

bool WavFileReader::read_audio_file_new(const std::string& file_name, AudioTrack& target) {
    // The base method is called by its qualified name; an unqualified call would come back to this
    // override.
    if (wav_read_directly(file_name)) return read_wav(file_name, target);
    return AudioFileReader::read_audio_file_new(file_name, target);
}

}  // namespace redudedid
