/*
 * Builds a complete WAV image in memory, a 44-byte header followed by the samples, and hands it to
 * replace_file() in one piece. The size check comes first, so an oversized track throws before the
 * buffer is reserved or anything is written.
 */
#include "redudedid/analysis/wav_write.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "common/replace_file.h"

namespace redudedid {

namespace {

// Low byte first whatever the host's byte order: 0x1234 is stored as 34 12.
void put_u16(std::vector<char>& b, std::uint16_t v) {
    b.push_back(static_cast<char>(v & 0xff));
    b.push_back(static_cast<char>(v >> 8));
}
void put_u32(std::vector<char>& b, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
}
void put_tag(std::vector<char>& b, const char* tag) { b.insert(b.end(), tag, tag + 4); }

}  // namespace

void wav_write(const std::filesystem::path& path, double rate, const SampleView& samples) {
    // A view without channels gives a header for one channel with no sample data.
    const std::size_t channels = std::max<std::size_t>(1, samples.channels());
    const std::size_t frames = samples.channels() ? samples.frames() : 0;
    const std::uint64_t data_bytes = static_cast<std::uint64_t>(frames) * channels * 2;
    // The RIFF size field is 32 bits wide and counts the file less its first 8 bytes, hence data
    // plus 36.
    if (data_bytes > 0xffffffffULL - 36) throw std::runtime_error("wav_write: too much audio for a WAV file: " + path.string());
    const auto frame_rate = static_cast<std::uint32_t>(rate);

    std::vector<char> bytes;
    bytes.reserve(44 + data_bytes);
    put_tag(bytes, "RIFF");
    put_u32(bytes, static_cast<std::uint32_t>(36 + data_bytes));
    put_tag(bytes, "WAVE");
    put_tag(bytes, "fmt ");
    put_u32(bytes, 16);
    put_u16(bytes, 1);  // PCM
    put_u16(bytes, static_cast<std::uint16_t>(channels));
    put_u32(bytes, frame_rate);
    // Bytes per second: 44100 stereo gives 44100 * 2 * 2 = 176400.
    put_u32(bytes, static_cast<std::uint32_t>(frame_rate * channels * 2));
    put_u16(bytes, static_cast<std::uint16_t>(channels * 2));
    put_u16(bytes, 16);
    put_tag(bytes, "data");
    put_u32(bytes, static_cast<std::uint32_t>(data_bytes));
    samples.visit([&](const auto& s) {
        for (std::size_t f = 0; f < frames; ++f) {
            for (std::size_t c = 0; c < s.channels; ++c) {
                // The clamp below must precede the cast, as converting an out-of-range double to
                // int16_t is undefined. 1.0 becomes 32767.5 and is clamped to 32767; -1.0 becomes
                // -32767.5 and truncates to -32767.
                const double v = static_cast<double>(s(f, c)) * 32767.5;
                const double t = std::clamp(v, -32768.0, 32767.0);
                put_u16(bytes, static_cast<std::uint16_t>(static_cast<std::int16_t>(t)));
            }
        }
    });

    // The file goes in whole under its name (in the shared temporary folder,
    // for the compressor): a link planted there is replaced, not followed.
    const std::string_view content(bytes.data(), bytes.size());
    if (auto error = common::replace_file(path, content, common::FileAccess::usual))
        throw std::runtime_error("wav_write: cannot write " + path.string() + ": " + *error);
}

}  // namespace redudedid
