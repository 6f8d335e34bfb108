/*
 * Counts block loudnesses in narrow bins, packs the counts into bytes and back, and computes one
 * gated loudness from the counts of several tracks. `add_block` applies the absolute gate, so
 * whatever it counts has already passed it; `album_loudness` adds the relative gate, which needs a
 * first pass over all tracks for the mean and a second for the result. Both find bins through one
 * constant table of energies, since loudness has to be averaged as energy and not in LUFS.
 * `serialise` and `parse` share one byte layout and must change together, along with `kVersion`.
 */
#include "lookup/measuring/loudness_blocks.h"

#include <cmath>
#include <vector>

namespace lookup {
namespace {

constexpr unsigned char kVersion = 1;
constexpr double kRelativeGateFactor = 0.1;  // -10 LU as an energy ratio

// Energy of a loudness and back (BS.1770: L = 10 log10(E) - 0.691).
double energy_of(double lufs) { return std::pow(10.0, (lufs + 0.691) / 10.0); }
double loudness_of(double energy) { return 10.0 * std::log10(energy) - 0.691; }

// A bin stands for the energy of its middle; its lower edge bounds it.
struct BinTable {
    std::array<double, LoudnessBlocks::kBins> middle{};
    std::array<double, LoudnessBlocks::kBins + 1> lower{};
    // Bin 0 starts at -70 LUFS with its middle at -69.95; the extra last edge, at +30, closes the
    // top bin.
    BinTable() {
        for (int i = 0; i <= LoudnessBlocks::kBins; ++i) lower[i] = energy_of(LoudnessBlocks::kLowestLufs + i * LoudnessBlocks::kBinLu);
        for (int i = 0; i < LoudnessBlocks::kBins; ++i)
            middle[i] = energy_of(LoudnessBlocks::kLowestLufs + (i + 0.5) * LoudnessBlocks::kBinLu);
    }
};
const BinTable& table() {
    // Built on first use; the language runs this initialisation once even if several threads
    // arrive together.
    static const BinTable t;
    return t;
}

// The bin whose range holds `energy` (the last for anything louder).
int bin_of(double energy) {
    const auto& lower = table().lower;
    // An energy under lower[0] would come out as bin 0 too, so both callers rule that out first.
    int lo = 0, hi = LoudnessBlocks::kBins;  // lower[lo] <= energy < lower[hi]
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        (energy >= lower[mid] ? lo : hi) = mid;
    }
    return lo;
}

// Seven bits per byte, lowest first, the top bit set while more follow: 300 becomes AC 02. Zero
// still takes one byte.
void put_varint(std::string& out, std::uint64_t v) {
    do {
        unsigned char byte = v & 0x7F;
        v >>= 7;
        if (v) byte |= 0x80;
        out.push_back(static_cast<char>(byte));
    } while (v);
}

// Consumes what it reads, at most ten bytes; input that ends within a number gives nullopt.
std::optional<std::uint64_t> get_varint(std::string_view& in) {
    std::uint64_t v = 0;
    for (int shift = 0; shift < 64 && !in.empty(); shift += 7) {
        const auto byte = static_cast<unsigned char>(in.front());
        in.remove_prefix(1);
        v |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
        if (!(byte & 0x80)) return v;
    }
    return std::nullopt;
}

}  // namespace

void LoudnessBlocks::add_block(double lufs) {
    if (!(lufs >= kLowestLufs)) return;  // below the gate, or not a number
    // For example -23.04 LUFS falls in bin 469, which spans -23.1 to -23.0.
    ++bins_[static_cast<std::size_t>(bin_of(energy_of(lufs)))];
}

void LoudnessBlocks::add_to_bin(int bin, std::uint32_t count) {
    if (bin >= 0 && bin < kBins) bins_[static_cast<std::size_t>(bin)] += count;
}

std::uint64_t LoudnessBlocks::blocks() const {
    std::uint64_t n = 0;
    for (std::uint32_t c : bins_) n += c;
    return n;
}

std::string LoudnessBlocks::serialise() const {
    std::string out(1, static_cast<char>(kVersion));
    // Starting at -1 makes every gap at least 1. Bin 469 with count 3 and bin 470 with count 1
    // give 01 D6 03 03 01 01.
    int previous = -1;
    for (int i = 0; i < kBins; ++i) {
        if (!bins_[static_cast<std::size_t>(i)]) continue;
        put_varint(out, static_cast<std::uint64_t>(i - previous));
        put_varint(out, bins_[static_cast<std::size_t>(i)]);
        previous = i;
    }
    return out;
}

std::optional<LoudnessBlocks> LoudnessBlocks::parse(std::string_view bytes) {
    if (bytes.empty() || static_cast<unsigned char>(bytes.front()) != kVersion) return std::nullopt;
    bytes.remove_prefix(1);
    LoudnessBlocks b;
    long long at = -1;
    while (!bytes.empty()) {
        const auto gap = get_varint(bytes);
        const auto count = get_varint(bytes);
        // The gap is bounded while still unsigned, so the sum below cannot overflow. As no gap is
        // 0, `at` rises each time and no bin is set twice.
        if (!gap || !count || *gap == 0 || *gap > kBins || *count == 0 || *count > UINT32_MAX) return std::nullopt;
        at += static_cast<long long>(*gap);
        if (at >= kBins) return std::nullopt;
        b.bins_[static_cast<std::size_t>(at)] = static_cast<std::uint32_t>(*count);
    }
    return b;
}

std::optional<double> album_loudness(std::span<const LoudnessBlocks> tracks) {
    const BinTable& t = table();
    double sum = 0;
    std::uint64_t count = 0;
    for (const LoudnessBlocks& track : tracks)
        for (int i = 0; i < LoudnessBlocks::kBins; ++i) {
            sum += track.bins()[static_cast<std::size_t>(i)] * t.middle[static_cast<std::size_t>(i)];
            count += track.bins()[static_cast<std::size_t>(i)];
        }
    if (count == 0) return std::nullopt;
    // The relative gate, as libebur128 applies it to its histogram: the bins
    // from the one holding the threshold, that one left out when its middle
    // lies below the threshold.
    const double relative = sum / static_cast<double>(count) * kRelativeGateFactor;
    // A threshold under -70 LUFS leaves this at 0, and every counted block stays in.
    int start = 0;
    if (relative >= t.lower[0]) {
        start = bin_of(relative);
        if (relative > t.middle[static_cast<std::size_t>(start)]) ++start;
    }
    sum = 0;
    count = 0;
    for (const LoudnessBlocks& track : tracks)
        for (int i = start; i < LoudnessBlocks::kBins; ++i) {
            sum += track.bins()[static_cast<std::size_t>(i)] * t.middle[static_cast<std::size_t>(i)];
            count += track.bins()[static_cast<std::size_t>(i)];
        }
    if (count == 0) return std::nullopt;
    return loudness_of(sum / static_cast<double>(count));
}

}  // namespace lookup
