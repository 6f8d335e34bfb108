// The gating blocks of one track's integrated loudness, kept so that the
// loudness of several tracks together (an album, gated over all of its
// blocks as album gain tools do) can be computed later without decoding
// them again.
//
// The summary is libebur128's own histogram: the count of 400 ms blocks
// (75 % overlap) per 0.1 LU bin from -70 LUFS (the absolute gate) up to
// +30 LUFS, each bin standing for the energy of its middle. It is a few
// hundred bytes once serialised, whatever the track's length.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace lookup {

class LoudnessBlocks {
public:
    static constexpr int kBins = 1000;
    static constexpr double kLowestLufs = -70.0;  // the absolute gate
    static constexpr double kBinLu = 0.1;

    // One 400 ms block of loudness `lufs` (10 log10 of its weighted mean
    // square, minus 0.691); blocks below the absolute gate are not kept.
    void add_block(double lufs);
    void add_to_bin(int bin, std::uint32_t count);

    std::uint64_t blocks() const;
    const std::array<std::uint32_t, kBins>& bins() const { return bins_; }

    // Bytes: a version byte, then for each non-empty bin, in order, the gap
    // from the previous one and its count, as LEB128 varints.
    std::string serialise() const;
    // nullopt for bytes that are not a serialised summary.
    static std::optional<LoudnessBlocks> parse(std::string_view bytes);

    bool operator==(const LoudnessBlocks&) const = default;

private:
    std::array<std::uint32_t, kBins> bins_{};
};

// Integrated loudness (LUFS) over every block of `tracks` together, gated
// as one programme: absolute gate -70 LUFS, relative gate 10 LU under the
// mean of the blocks above it. nullopt when no block passes the gates
// (silence, or nothing measured).
std::optional<double> album_loudness(std::span<const LoudnessBlocks> tracks);

}  // namespace lookup
