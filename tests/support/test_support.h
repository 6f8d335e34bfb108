// Helpers shared by the test suites: temporary folders, environment
// switches, synthesised audio fixtures and the programs of this build.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/process.h"

namespace testsupport {

// A fresh folder under the system's temporary folder, removed with all it holds.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / std::string(name); }

private:
    std::filesystem::path path_;
};

// Sets (or, with nullopt, unsets) an environment variable and restores it.
class ScopedEnv {
public:
    ScopedEnv(std::string name, std::optional<std::string> value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

struct Tone {
    double seconds = 1.0;
    int rate = 44100;
    int channels = 2;
    double freq = 1000.0;
    double amplitude = 0.5;
    std::string wave = "sine";  // "sine", "square", "silence", "noise"
};

// Synthesises an audio file with ffmpeg; the container and codec follow the
// extension. extra_args go right before the output path.
bool synth(const std::filesystem::path& out, const Tone& tone, const std::vector<std::string>& extra_args = {});

// DSD files of our own making: a first-order sigma-delta stream of a sine,
// with an optional ID3v2 tag (the raw bytes of a whole tag).
bool write_dsf(const std::filesystem::path& out, double seconds, int channels = 2, int rate = 2822400,
               const std::string& id3 = {}, double freq = 1000.0);
bool write_dff(const std::filesystem::path& out, double seconds, int channels = 2, int rate = 2822400,
               const std::string& id3 = {}, double freq = 1000.0);

// Runs a command through the real process runner with a 60 s limit.
common::process::Result run(const std::vector<std::string>& argv, std::optional<std::string> stdin_data = std::nullopt);

// Runs a command whose writes to files fail past `bytes`, as they fail on a
// full disk: the file-size limit (RLIMIT_FSIZE) with SIGXFSZ ignored, so a
// write past it fails with EFBIG instead of ending the program. Pipes are
// not limited, so the output arrives whole. 60 s limit.
common::process::Result run_with_file_size_limit(const std::vector<std::string>& argv, std::uintmax_t bytes,
                                                 std::optional<std::string> stdin_data = std::nullopt);

// How many times slower than a normal build this one runs: the sanitizer
// jobs set PELLORA_TEST_TIME_FACTOR (ASan and UBSan make parsing several
// times slower). Bounds on how long a computation may take are multiplied
// by it; what the computation must give stays the same.
double time_factor();

// build/bin/<name> of the build these tests belong to.
std::filesystem::path bin(std::string_view name);

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view data);

}  // namespace testsupport
