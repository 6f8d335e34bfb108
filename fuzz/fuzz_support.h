// Helpers shared by the fuzz targets: a private scratch folder (settings and
// file-based readers need a real file), and splitting one input into parts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace fuzzsupport {

// A folder of this process's own, made on first use (in memory when
// /dev/shm exists) and reused by every input. It is left behind on exit:
// libFuzzer ends the process from inside, and every run overwrites the
// same few files.
inline const std::string& scratch_dir() {
    static const std::string dir = [] {
        std::string base = "/tmp";
        if (::access("/dev/shm", W_OK) == 0) base = "/dev/shm";
        else if (const char* t = std::getenv("TMPDIR"); t && *t) base = t;
        std::string templ = base + "/pellora-fuzz-XXXXXX";
        if (!::mkdtemp(templ.data())) std::abort();
        return templ;
    }();
    return dir;
}

// Writes the bytes to `name` inside the scratch folder; returns the path.
inline std::string write_file(const std::string& name, const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_dir() + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) std::abort();
    return path;
}

// The input cut at each NUL byte (a NUL is rare in the texts these targets
// read, so seeds stay readable); always at least `count` parts, the missing
// ones empty.
inline std::vector<std::string> split_parts(const std::uint8_t* data, std::size_t size, std::size_t count) {
    std::vector<std::string> parts;
    std::string_view rest(reinterpret_cast<const char*>(data), size);
    while (parts.size() + 1 < count) {
        const auto cut = rest.find('\0');
        if (cut == std::string_view::npos) break;
        parts.emplace_back(rest.substr(0, cut));
        rest.remove_prefix(cut + 1);
    }
    parts.emplace_back(rest);
    while (parts.size() < count) parts.emplace_back();
    return parts;
}

inline std::string as_text(const std::uint8_t* data, std::size_t size) {
    return std::string(reinterpret_cast<const char*>(data), size);
}

}  // namespace fuzzsupport
