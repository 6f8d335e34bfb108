// Stretches of a file's samples as the frame-grid searches take them,
// decoded to stereo by the ffmpeg program: 16-bit samples, or 32-bit ones
// when `wide` (a 24-bit container).
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <vector>

#include "common/process.h"
#include "lookup/provenance/frame_grid.h"

namespace gridtest {

// Decodes the whole file once, then cuts one stretch per entry of starts, in the given order.
// Starts count frames, that is left and right pairs, not single samples.
inline std::vector<lookup::GridStretch> stretches_of(const std::filesystem::path& file, std::initializer_list<std::size_t> starts,
                                                     bool wide) {
    common::process::Options options;
    options.timeout = std::chrono::seconds(60);
    const auto r = common::process::run(
        {"ffmpeg", "-nostdin", "-v", "error", "-i", file.string(), "-f", wide ? "s32le" : "s16le", "-ac", "2", "-"}, options);
    // A failed decode marks the test as failed but does not stop it; the stretches are then built
    // from whatever output arrived.
    EXPECT_TRUE(r.ok()) << r.err.substr(0, 400);
    const std::size_t width = wide ? 4 : 2;
    // Scales to -1.0 up to just under 1.0: at 16 bits, -32768 becomes -1.0 and 16384 becomes 0.5.
    const double full = wide ? 2147483648.0 : 32768.0;
    auto sample = [&](std::size_t i) {
        if (wide) {
            std::int32_t v;
            std::memcpy(&v, r.out.data() + 4 * i, 4);
            return v / full;
        }
        std::int16_t v;
        std::memcpy(&v, r.out.data() + 2 * i, 2);
        return v / full;
    };
    const std::size_t samples = r.out.size() / width;
    std::vector<lookup::GridStretch> out;
    for (const std::size_t start : starts) {
        lookup::GridStretch s{start, {}, {}};
        // Only complete pairs are taken. With 10 samples, or 5 frames, a start of 3 can reach
        // frames 3 and 4 at most, and a start of 5 gives an empty stretch.
        for (std::size_t i = start; i < start + lookup::kGridStretchFrames && 2 * i + 1 < samples; ++i) {
            s.left.push_back(sample(2 * i));
            s.right.push_back(sample(2 * i + 1));
        }
        out.push_back(std::move(s));
    }
    return out;
}

}  // namespace gridtest
