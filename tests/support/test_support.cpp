/*
 * Supplies the fixtures the tests stand on. Two guard classes undo their effect in the destructor,
 * one for a folder and one for an environment variable. Ordinary audio comes from ffmpeg through
 * run, while the DSD files are assembled byte by byte: both writers draw their bit streams from
 * sigma_delta and then differ in bit order, interleaving and byte order. Commands go through the
 * project's process runner, with an optional shell wrapper that limits file size.
 */
#include "tests/support/test_support.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <numbers>
#include <sstream>
#include <stdexcept>

#ifndef PELLORA_BIN_DIR
#error "PELLORA_BIN_DIR must name the build's bin folder"
#endif

namespace testsupport {

namespace fs = std::filesystem;

TempDir::TempDir() {
    // mkdtemp overwrites the six X characters in place, so it needs a writable buffer, and the
    // string holds the real name afterwards.
    std::string pattern = (fs::temp_directory_path() / "pellora-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // A destructor must not throw, so the calls use the error_code overloads and clean-up is best
    // effort.
    std::error_code ec;
    // Tests may take write permission away from a folder; give it back first.
    for (auto it = fs::recursive_directory_iterator(path_, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // The iterator opens a subfolder only on the next increment, so rights given back here
        // arrive in time for the descent.
        if (it->is_directory(ec)) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
    }
    // The loop visits entries below path_ but not path_ itself, and removing entries needs write
    // permission on the folder that holds them.
    fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(path_, ec);
}

// The old value is copied before the change, because the pointer from getenv may become invalid
// after setenv. An empty old_ means the variable was not set, which is different from set to an
// empty string.
ScopedEnv::ScopedEnv(std::string name, std::optional<std::string> value) : name_(std::move(name)) {
    if (const char* old = std::getenv(name_.c_str())) old_ = old;
    if (value)
        ::setenv(name_.c_str(), value->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

ScopedEnv::~ScopedEnv() {
    if (old_)
        ::setenv(name_.c_str(), old_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

bool synth(const fs::path& out, const Tone& tone, const std::vector<std::string>& extra_args) {
    std::ostringstream src;
    const std::string layout = tone.channels == 1 ? "mono" : tone.channels == 2 ? "stereo" : "";
    if (tone.wave == "silence") {
        src << "anullsrc=r=" << tone.rate << ":cl=" << (layout.empty() ? "stereo" : layout);
    } else if (tone.wave == "noise") {
        // The fixed seed gives the same noise on every run.
        src << "anoisesrc=r=" << tone.rate << ":a=" << tone.amplitude << ":c=white:seed=7";
    } else if (tone.wave == "square") {
        // mod() yields the position within the period, from 0 to 1, and lt() is 1 in its first
        // half. At 1000 Hz and amplitude 0.5, t = 0.00025 s gives position 0.25 and the value
        // +0.5, while t = 0.00075 s gives 0.75 and -0.5. The quotes keep the commas from being
        // read as filter separators.
        src << "aevalsrc='" << tone.amplitude << "*(2*lt(mod(t*" << tone.freq << ",1),0.5)-1)':s=" << tone.rate;
    } else {
        src << "aevalsrc='" << tone.amplitude << "*sin(2*PI*" << tone.freq << "*t)':s=" << tone.rate;
    }
    // The lavfi sources are endless, so -t, placed after the input as an output option, is what
    // ends the file.
    std::vector<std::string> argv = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-f", "lavfi", "-i", src.str(),
                                      "-t", std::to_string(tone.seconds)};
    // The other sources produce one channel that -ac spreads over the wanted number; anullsrc
    // already has its layout.
    if (tone.wave != "silence") {
        argv.push_back("-ac");
        argv.push_back(std::to_string(tone.channels));
    }
    argv.insert(argv.end(), extra_args.begin(), extra_args.end());
    // An absolute path starts with a slash, so ffmpeg cannot take an odd file name for an option
    // or a protocol.
    argv.push_back(fs::absolute(out).string());
    return run(argv).ok();
}

namespace {

// Appends the low bytes of v, least significant first: 28 in 8 bytes is 1C followed by seven
// zeros. Higher bits that do not fit are dropped.
void put_le(std::string& s, std::uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// The same with the most significant byte first: 4 in 8 bytes is seven zeros followed by 04.
void put_be(std::string& s, std::uint64_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}

// One channel's 1-bit stream, packed eight samples a byte; lsb_first picks
// the bit order (DSF stores the first sample in bit 0, DSDIFF in bit 7).
std::string sigma_delta(std::uint64_t samples, int rate, double freq, double phase, bool lsb_first) {
    // Rounded up to whole bytes; unused bits of the last byte stay zero.
    std::string bytes((samples + 7) / 8, '\0');
    double integ = 0.0, y = 0.0;
    const double w = 2.0 * std::numbers::pi * freq / rate;
    for (std::uint64_t n = 0; n < samples; ++n) {
        double x = 0.5 * std::sin(w * static_cast<double>(n) + phase);
        // The integrator sums the error between the input and the previous output, and its sign
        // becomes the next bit. A steady input of 0.5 settles into three ones and a zero, whose
        // mean (3 - 1) / 4 is again 0.5.
        integ += x - y;
        y = integ >= 0 ? 1.0 : -1.0;
        if (y > 0) {
            int bit = static_cast<int>(n % 8);
            // Sample 10 lands in byte 1 at position 2: 0x04 with lsb_first, 0x20 without.
            bytes[n / 8] = static_cast<char>(bytes[n / 8] | (lsb_first ? (1 << bit) : (0x80 >> bit)));
        }
    }
    return bytes;
}

}  // namespace

bool write_dsf(const fs::path& out, double seconds, int channels, int rate, const std::string& id3, double freq) {
    const std::uint64_t samples = static_cast<std::uint64_t>(seconds * rate);
    const std::uint64_t block = 4096;
    const std::uint64_t bytes_per_channel = (samples + 7) / 8;
    // DSF stores whole blocks per channel. One second at 2822400 Hz is 352800 bytes, or 86.1
    // blocks, so 87 are written.
    const std::uint64_t blocks = (bytes_per_channel + block - 1) / block;
    std::vector<std::string> streams;
    for (int c = 0; c < channels; ++c) {
        // The phase offset makes the channels differ, so swapped or merged channels can be told
        // apart.
        std::string s = sigma_delta(samples, rate, freq, c * 0.5, true);
        s.resize(blocks * block, '\0');
        streams.push_back(std::move(s));
    }
    std::string data;
    // Channels alternate block by block: block 0 of each channel in turn, then block 1.
    for (std::uint64_t b = 0; b < blocks; ++b)
        for (int c = 0; c < channels; ++c) data.append(streams[c], b * block, block);

    // The chunk size includes its own header, 4 bytes of id and 8 of size.
    const std::uint64_t data_chunk = 12 + data.size();
    const std::uint64_t total = 28 + 52 + data_chunk + id3.size();
    std::string f = "DSD ";
    put_le(f, 28, 8);
    put_le(f, total, 8);
    // Offset of the tag from the start of the file, behind the 28-byte header, the 52-byte fmt
    // chunk and the data; 0 says there is no tag.
    put_le(f, id3.empty() ? 0 : 28 + 52 + data_chunk, 8);
    f += "fmt ";
    put_le(f, 52, 8);
    put_le(f, 1, 4);                              // format version
    put_le(f, 0, 4);                              // raw DSD
    put_le(f, channels == 1 ? 1 : channels == 2 ? 2 : 7, 4);  // channel type
    put_le(f, static_cast<std::uint64_t>(channels), 4);
    put_le(f, static_cast<std::uint64_t>(rate), 4);
    put_le(f, 1, 4);                              // bits per sample
    // The true sample count, without the block padding, so a reader can tell where the signal
    // ends.
    put_le(f, samples, 8);
    put_le(f, block, 4);
    put_le(f, 0, 4);
    f += "data";
    put_le(f, data_chunk, 8);
    f += data;
    f += id3;
    std::ofstream os(out, std::ios::binary);
    os.write(f.data(), static_cast<std::streamsize>(f.size()));
    return static_cast<bool>(os);
}

bool write_dff(const fs::path& out, double seconds, int channels, int rate, const std::string& id3, double freq) {
    const std::uint64_t samples = static_cast<std::uint64_t>(seconds * rate);
    std::vector<std::string> streams;
    for (int c = 0; c < channels; ++c) streams.push_back(sigma_delta(samples, rate, freq, c * 0.5, false));
    std::string data;
    data.reserve(streams[0].size() * channels);
    // DSDIFF interleaves single bytes, not blocks. The loop is sized by streams[0], so at least
    // one channel is required.
    for (std::size_t i = 0; i < streams[0].size(); ++i)
        for (int c = 0; c < channels; ++c) data.push_back(streams[c][i]);
    if (data.size() % 2) data.push_back('\0');

    std::string prop = "SND ";
    prop += "FS  ";
    put_be(prop, 4, 8);
    put_be(prop, static_cast<std::uint64_t>(rate), 4);
    prop += "CHNL";
    // Two bytes for the channel count plus a four-byte id per channel: 10 for stereo. Sizes in
    // this format leave out the 12-byte chunk header, unlike those in write_dsf.
    put_be(prop, 2 + 4 * static_cast<std::uint64_t>(channels), 8);
    put_be(prop, static_cast<std::uint64_t>(channels), 2);
    static const char* ids[] = {"SLFT", "SRGT", "C   ", "LFE ", "LS  ", "RS  "};
    for (int c = 0; c < channels; ++c) prop += (c < 6 ? ids[c] : "C   ");
    prop += "CMPR";
    std::string cmpr = "DSD ";
    const std::string name = "not compressed";
    // The name is stored with its length in front: 4 + 1 + 14 = 19 bytes, so one zero brings the
    // chunk to an even 20 before its size is written.
    cmpr.push_back(static_cast<char>(name.size()));
    cmpr += name;
    if (cmpr.size() % 2) cmpr.push_back('\0');
    put_be(prop, cmpr.size(), 8);
    prop += cmpr;

    std::string body = "DSD ";
    body += "FVER";
    put_be(body, 4, 8);
    put_be(body, 0x01050000, 4);
    body += "PROP";
    put_be(body, prop.size(), 8);
    body += prop;
    body += "DSD ";
    put_be(body, data.size(), 8);
    body += data;
    if (!id3.empty()) {
        body += "ID3 ";
        put_be(body, id3.size(), 8);
        body += id3;
        // Chunks must start at even offsets; this pad byte is not part of the size written above.
        if (id3.size() % 2) body.push_back('\0');
    }
    // The outer size covers the complete body, so the header can be written only once the body is
    // finished.
    std::string f = "FRM8";
    put_be(f, body.size(), 8);
    f += body;
    std::ofstream os(out, std::ios::binary);
    os.write(f.data(), static_cast<std::streamsize>(f.size()));
    return static_cast<bool>(os);
}

common::process::Result run(const std::vector<std::string>& argv, std::optional<std::string> stdin_data) {
    common::process::Options options;
    options.timeout = std::chrono::seconds(60);
    options.stdin_data = std::move(stdin_data);
    return common::process::run(argv, options);
}

common::process::Result run_with_file_size_limit(const std::vector<std::string>& argv, std::uintmax_t bytes,
                                                 std::optional<std::string> stdin_data) {
    // An ignored signal stays ignored across exec, and prlimit sets the
    // limit for the program it then runs.
    std::vector<std::string> wrapped = {"sh", "-c", "trap '' XFSZ; exec prlimit --fsize=" + std::to_string(bytes) +
                                                        " -- \"$@\"",
                                        "sh"};
    // The second "sh" above fills $0, so argv begins at $1 and "$@" passes it on unchanged, with
    // no quoting needed for spaces.
    wrapped.insert(wrapped.end(), argv.begin(), argv.end());
    return run(wrapped, std::move(stdin_data));
}

double time_factor() {
    const char* text = std::getenv("PELLORA_TEST_TIME_FACTOR");
    if (!text || !*text) return 1.0;
    char* end = nullptr;
    const double factor = std::strtod(text, &end);
    // The whole text must be a number of at least 1: "4" gives 4, while "4x" and "0.5" fall back
    // to 1, so the variable can never tighten a time bound.
    return (end && *end == '\0' && factor >= 1.0) ? factor : 1.0;
}

fs::path bin(std::string_view name) { return fs::path(PELLORA_BIN_DIR) / std::string(name); }

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string read_file(const fs::path& path) {
    std::ifstream is(path, std::ios::binary);
    std::ostringstream ss;
    ss << is.rdbuf();
    return ss.str();
}

// Replaces earlier content. The length comes from the view, so embedded NUL bytes are written too.
void write_file(const fs::path& path, std::string_view data) {
    std::ofstream os(path, std::ios::binary);
    os.write(data.data(), static_cast<std::streamsize>(data.size()));
}

}  // namespace testsupport
