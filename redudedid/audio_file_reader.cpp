/*
 * Fills an AudioTrack with the sample matrix and format of an audio file. The base reader runs an
 * external decoder that writes a WAV into a private temporary folder, then passes that WAV to
 * read_wav(); WavFileReader goes to read_wav() directly. There parse_wav_header() checks the
 * chunks and locates the sample data, which is then read and converted slice by slice. Parsing and
 * reading problems travel as text in one string, where empty means success, and are printed at a
 * single place.
 */
#include "redudedid/audio_file_reader.h"

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <istream>
#include <memory>

#include "redudedid/audio_track.h"
#include "redudedid/interrupt_cleanup.h"
#include "redudedid/ovra_global.h"
#include "redudedid/out_messages.h"
#include "redudedid/process.h"

namespace fs = std::filesystem;

namespace redudedid {
namespace {

// Each byte is widened before its shift; a plain p[3] << 24 would be done in int and could run
// into the sign bit. Working byte by byte also means `p` needs no alignment.
std::uint32_t le32(const unsigned char* p) {
    return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
           (std::uint32_t(p[3]) << 24);
}
std::uint16_t le16(const unsigned char* p) { return std::uint16_t(p[0] | (p[1] << 8)); }

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatExtensible = 0xFFFE;

double seconds_since(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// The level is tested first so that no text is formatted when info messages are off.
void log_clock(const char* what, std::chrono::steady_clock::time_point t0, const char* unit) {
    if (!log_enabled(LogLevel::info)) return;
    char buf[128];
    std::snprintf(buf, sizeof buf, "%s: Clock: %.8f%s", what, seconds_since(t0), unit);
    ovra_log_info(buf);
}

// A private folder for one temporary file, removed with everything in it.
class PrivateTempDir {
public:
    // mkdtemp overwrites the X's in `tmpl` with the name it chose and creates the folder for this
    // user only. If it fails, path_ stays empty, which is the sole sign of failure: callers must
    // test path() before use.
    PrivateTempDir() {
        std::error_code ec;
        fs::path base = fs::temp_directory_path(ec);
        if (ec) base = "/tmp";
        std::string tmpl = (base / "redudedid-XXXXXX").string();
        if (::mkdtemp(tmpl.data())) {
            path_ = tmpl;
            registration_ = std::make_unique<cleanup::Registration>(cleanup::Kind::folder, tmpl);
        }
    }
    // Members are destroyed after this body, so the folder is still registered for interrupt
    // cleanup while it is being removed. The error_code overload keeps a failed removal from
    // throwing out of the destructor.
    ~PrivateTempDir() {
        if (path_.empty()) return;
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    PrivateTempDir(const PrivateTempDir&) = delete;
    PrivateTempDir& operator=(const PrivateTempDir&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
    std::unique_ptr<cleanup::Registration> registration_;  // removed on SIGINT/SIGTERM too
};

// `n` counts single values, not frames. Any other width leaves `dst` untouched, so callers have to
// check the width first, as read_wav() does.
template <typename T>
void convert(const unsigned char* src, std::size_t n, int width, T* dst) {
    switch (width) {
        case 1:  // unsigned bytes, 128 is zero
            for (std::size_t i = 0; i < n; ++i) dst[i] = static_cast<T>(static_cast<float>(int(src[i]) - 128) / 257.0f);
            break;
        case 2:
            // The divisor is one above the largest magnitude, so results stay strictly inside -1
            // to 1: -32768 gives about -0.99997.
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = static_cast<T>(static_cast<float>(static_cast<std::int16_t>(le16(src + 2 * i))) / 32769.0f);
            break;
        case 4:
            // 2147483649 as a single-precision constant is 2^31.
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = static_cast<T>(static_cast<double>(static_cast<std::int32_t>(le32(src + 4 * i))) /
                                        static_cast<double>(2147483649.0f));
            break;
        default:
            break;
    }
}

}  // namespace

void convert_samples(const unsigned char* src, std::size_t n, int width, float* dst) { convert(src, n, width, dst); }
void convert_samples(const unsigned char* src, std::size_t n, int width, double* dst) { convert(src, n, width, dst); }

// `pos` mirrors the stream offset so that sizes can be checked against file_size. `fmt` is filled
// as chunks are met and may be partly set when an error is returned, so use it only after an empty
// result. On success the stream stands at the first sample byte.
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
            // The lower bound covers the fields read below, up to byte 15; the upper one keeps the
            // read inside `f`.
            if (size < 16 || size > 4096) return "bad fmt chunk";
            unsigned char f[4096];
            if (!in.read(reinterpret_cast<char*>(f), static_cast<std::streamsize>(size))) return "bad fmt chunk";
            std::uint16_t tag = le16(f);
            // The real format tag sits at bytes 24 and 25, hence the minimum size of 26.
            if (tag == kFormatExtensible && size >= 26) tag = le16(f + 24);  // sub-format GUID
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
            // `size` is held in 64 bits, so the sum cannot wrap even for a 32-bit size of all
            // ones. With data at 44, a size of 1000 and a file of 544 bytes, the text says 500 of
            // 1000 bytes.
            if (pos + size > file_size) return "truncated data: " + std::to_string(file_size - pos) +
                                              " of " + std::to_string(size) + " bytes";
            return {};
        } else {
            // RIFF chunks are padded to an even length, and the pad byte is not counted in the
            // size: a chunk of 5 bytes is skipped as 6.
            in.seekg(static_cast<std::streamoff>(size + (size & 1)), std::ios::cur);
            if (!in) return "truncated chunk";
        }
        pos += size + (size & 1);
        // Seeking past the end of a file does not itself fail, so a chunk that claims too many
        // bytes is caught here.
        if (pos > file_size) return "truncated chunk";
    }
}

std::string temp_wav_name(const std::string& base, long long stamp_ns) {
    const std::string tail = "-" + std::to_string(stamp_ns) + ".wav";
    std::string head = base;
    // A 19-digit stamp makes a tail of 24 bytes and leaves 231 for the base name.
    const std::size_t room = 255 - tail.size();
    if (head.size() > room) {
        // head[cut] is the first byte to be dropped. If it is a continuation byte, its character
        // began earlier, so the cut moves back to that start: a three-byte character at 230 to 232
        // moves a cut of 231 to 230.
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80) --cut;  // UTF-8 boundary
        head.resize(cut);
    }
    return head + tail;
}

AudioFileReader::AudioFileReader() = default;

void AudioFileReader::reset() {
    channels_ = 0;
    Fs_ = 0;
    sample_width_ = 0;
}

std::string AudioFileReader::get_cmd() const { return get_ffmpeg_cmd(); }

// Holds the arguments only; read_audio_file_new() puts get_cmd() in front. The .wav ending of
// `tmp_file` is what makes ffmpeg choose a WAV container.
std::vector<std::string> AudioFileReader::get_cmd_options(const std::string& file_name,
                                                          const std::string& tmp_file) const {
    // -xerror: a stream that stops decoding part way (a truncated FLAC, say)
    // fails the read instead of being measured on its first part.
    return {"-xerror", "-y", "-i", file_name, "-b:a", "16", "-ar", "44100", tmp_file, "-loglevel", "quiet"};
}

bool AudioFileReader::read_audio_file_new(const std::string& file_name, AudioTrack& target) {
    // The steady clock measures the duration, unaffected by clock changes; the system clock
    // supplies the stamp for the file name.
    const auto t0 = std::chrono::steady_clock::now();
    const long long stamp = std::chrono::duration_cast<std::chrono::nanoseconds>(
                                std::chrono::system_clock::now().time_since_epoch()).count();
    // ffmpeg only ever sees absolute paths (no name is read as an option or a
    // protocol) and writes into a folder nobody else can have prepared.
    std::error_code ec;
    const fs::path input = fs::absolute(fs::path(file_name), ec);
    if (ec) return false;
    PrivateTempDir dir;
    if (dir.path().empty()) {
        print_msg("Unexpected error: cannot make a temporary folder");
        return false;
    }
    const fs::path tmp = dir.path() / temp_wav_name(input.filename().string(), stamp);
    // Declared after `dir`, so it is destroyed first: the file's registration ends before the
    // folder and its contents are removed.
    const cleanup::Registration tmp_file(cleanup::Kind::file, tmp.string());

    std::vector<std::string> argv{get_cmd()};
    for (std::string& a : get_cmd_options(input.string(), tmp.string())) argv.push_back(std::move(a));
    process::Options opts;
    opts.timeout = std::chrono::hours(1);
    const process::Result r = process::run(argv, opts);
    bool ok = false;
    // The WAV must be read here, while `dir` is still alive. When the command fails or times out,
    // `target` is not touched.
    if (r.ok()) ok = read_wav(tmp.string(), target);
    log_clock("AudioFileReader.read_audio_file_new", t0, "");
    return ok;
}

// Each stage runs only while `error` is empty, so the first problem is the one reported. `target`
// is assigned only after all frames have been read, so a short read leaves its earlier contents in
// place.
bool AudioFileReader::read_wav(const std::string& file_name, AudioTrack& target) {
    const auto t0 = std::chrono::steady_clock::now();
    std::string error;
    try {
        std::ifstream in(file_name, std::ios::binary);
        std::error_code ec;
        const std::uint64_t file_size = fs::file_size(fs::path(file_name), ec);
        WavFormat fmt;
        if (!in || ec) error = "cannot open the file";
        else error = parse_wav_header(in, file_size, fmt);
        // Needed because convert_samples() writes nothing for other widths; 24-bit files, with 3
        // bytes per sample, stop here.
        if (error.empty() && fmt.sample_width != 1 && fmt.sample_width != 2 && fmt.sample_width != 4)
            error = "sample width of " + std::to_string(fmt.sample_width) + " bytes is not supported";
        if (error.empty()) {
            const std::size_t frame_bytes = static_cast<std::size_t>(fmt.channels) * fmt.sample_width;
            // The parser guarantees at least one channel and one byte per sample, so the divisor
            // is not zero. Bytes after the last whole frame are dropped: 1001 bytes of 4-byte
            // frames give 250 frames.
            const std::size_t frames = fmt.data_size / frame_bytes;
            in.seekg(static_cast<std::streamoff>(fmt.data_offset));
            // Read straight into the matrix, a slice at a time: no second full copy.
            const std::size_t chunk_frames = std::max<std::size_t>(1, (1u << 20) / frame_bytes);
            std::vector<unsigned char> buf(chunk_frames * frame_bytes);
            // Generic so that one loop serves both matrix types; the element type picks the
            // convert_samples() overload. `done` counts frames, so it is multiplied by the channel
            // count to index the interleaved values.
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
            // 32-bit samples need double to keep their precision; 8-bit and 16-bit values fit a
            // float exactly before scaling.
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
                channels_ = fmt.channels;
                Fs_ = fmt.Fs;
                sample_width_ = fmt.sample_width;
                target.channels = fmt.channels;
                target.Fs = fmt.Fs;
                target.sample_width = fmt.sample_width;
            }
        }
    } catch (const std::exception& e) {  // allocation of an absurd size, mostly
        error = e.what();
    }
    if (!error.empty()) {
        // After a failure the reader's own format fields read zero rather than those of an earlier
        // file.
        reset();
        print_msg("Unexpected error: " + error);
        print_msg("\n - ERROR ! ");
        return false;
    }
    log_clock("AudioFileReader.read_wav", t0, "s");
    return true;
}

// No decoder and no temporary folder are involved, so the file keeps its own sample rate instead
// of being converted to 44100.
bool WavFileReader::read_audio_file_new(const std::string& file_name, AudioTrack& target) {
    return read_wav(file_name, target);
}

}  // namespace redudedid
