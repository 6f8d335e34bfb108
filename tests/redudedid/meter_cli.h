// The meter's command line as a program, for tests that run it so: its
// arguments, the check of its output, and the one-second tones it measures.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace metertest {

// The meter program of this build followed by `args`.
inline std::vector<std::string> meter_args(std::vector<std::string> args) {
    args.insert(args.begin(), testsupport::bin("redudedid").string());
    return args;
}

inline bool has(const std::string& text, const std::string& piece) { return text.find(piece) != std::string::npos; }

// A one-second 1 kHz tone at `p` (its folders made as needed); `extra` goes
// to ffmpeg right before the output path.
inline void tone_file(const std::filesystem::path& p, const std::vector<std::string>& extra = {}) {
    std::filesystem::create_directories(p.parent_path());
    testsupport::Tone t;
    t.seconds = 1.0;
    ASSERT_TRUE(testsupport::synth(p, t, extra)) << p;
}

}  // namespace metertest
