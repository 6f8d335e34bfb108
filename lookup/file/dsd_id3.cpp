#include "lookup/file/dsd_id3.h"

#include <cstdint>
#include <filesystem>
#include <fstream>

namespace lookup {
namespace {

constexpr std::uint64_t kMaxTag = 64ull << 20;  // no real tag comes near this

std::uint64_t le(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

std::uint64_t be(const unsigned char* p, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | p[i];
    return v;
}

bool read_at(std::ifstream& in, std::uint64_t offset, unsigned char* buf, std::size_t n) {
    in.clear();
    in.seekg(static_cast<std::streamoff>(offset));
    return in && in.read(reinterpret_cast<char*>(buf), static_cast<std::streamsize>(n)) &&
           static_cast<std::size_t>(in.gcount()) == n;
}

// The whole ID3v2 tag that starts at `offset` and must end by `limit`.
std::optional<std::string> tag_at(std::ifstream& in, std::uint64_t offset, std::uint64_t limit) {
    unsigned char h[10];
    if (offset + 10 > limit || !read_at(in, offset, h, 10)) return std::nullopt;
    if (h[0] != 'I' || h[1] != 'D' || h[2] != '3' || h[3] == 0xFF || h[4] == 0xFF) return std::nullopt;
    for (int i = 6; i < 10; ++i)
        if (h[i] & 0x80) return std::nullopt;  // sizes are synchsafe
    std::uint64_t size = 10 + ((std::uint64_t(h[6]) << 21) | (h[7] << 14) | (h[8] << 7) | h[9]);
    if (h[5] & 0x10) size += 10;  // footer
    if (size > kMaxTag || offset + size > limit) return std::nullopt;
    std::string tag(size, '\0');
    if (!read_at(in, offset, reinterpret_cast<unsigned char*>(tag.data()), size)) return std::nullopt;
    return tag;
}

std::optional<std::string> dsf_tag(std::ifstream& in, std::uint64_t file_size) {
    unsigned char h[28];
    if (!read_at(in, 0, h, 28) || le(h + 4, 8) != 28) return std::nullopt;
    std::uint64_t pointer = le(h + 20, 8);
    if (pointer == 0 || pointer < 28 || pointer >= file_size) return std::nullopt;
    return tag_at(in, pointer, file_size);
}

// DSDIFF: "FRM8", size, "DSD ", then chunks of id, 64-bit size, data (padded
// to an even length). The tag sits in a top-level "ID3 " chunk.
std::optional<std::string> dff_tag(std::ifstream& in, std::uint64_t file_size) {
    unsigned char h[16];
    if (!read_at(in, 0, h, 16) || h[12] != 'D' || h[13] != 'S' || h[14] != 'D' || h[15] != ' ')
        return std::nullopt;
    std::uint64_t end = std::min<std::uint64_t>(file_size, 12 + be(h + 4, 8));
    std::uint64_t at = 16;
    for (int chunks = 0; at + 12 <= end && chunks < 100000; ++chunks) {
        unsigned char c[12];
        if (!read_at(in, at, c, 12)) return std::nullopt;
        std::uint64_t size = be(c + 4, 8);
        if (size > end - at - 12) return std::nullopt;  // runs past the file: damaged
        if (c[0] == 'I' && c[1] == 'D' && c[2] == '3' && c[3] == ' ') return tag_at(in, at + 12, at + 12 + size);
        at += 12 + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> read_dsd_id3(const std::string& path) {
    // Only a regular file (links followed): opening a FIFO would wait for a writer.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    auto end = in.tellg();
    if (end < 16) return std::nullopt;
    auto file_size = static_cast<std::uint64_t>(end);
    unsigned char magic[4];
    if (!read_at(in, 0, magic, 4)) return std::nullopt;
    if (magic[0] == 'D' && magic[1] == 'S' && magic[2] == 'D' && magic[3] == ' ') return dsf_tag(in, file_size);
    if (magic[0] == 'F' && magic[1] == 'R' && magic[2] == 'M' && magic[3] == '8') return dff_tag(in, file_size);
    return std::nullopt;
}

}  // namespace lookup
