// The loudness meter against the EBU's test signals that can be made here
// (Tech 3341 integrated loudness, Tech 3342 loudness range, true-peak
// sines), against libebur128 itself, and the album loudness of several
// tracks from their gating blocks.
#include <ebur128.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

#include "lookup/measuring/loudness.h"
#include "lookup/measuring/loudness_blocks.h"
#include "lookup/measuring/true_peak.h"

namespace {

using lookup::LoudnessMeter;

// A piece of a test signal: a sine of `hz` whose peak is `dbfs` in every
// channel, for `seconds`.
struct Stretch {
    double dbfs;
    double seconds;
    double hz = 1000.0;
};

std::vector<double> stereo_sines(int rate, const std::vector<Stretch>& stretches) {
    std::vector<double> x;
    double phase = 0;
    for (const Stretch& s : stretches) {
        const double a = std::pow(10.0, s.dbfs / 20.0), step = 2 * std::numbers::pi * s.hz / rate;
        const auto n = static_cast<std::size_t>(std::lround(s.seconds * rate));
        for (std::size_t i = 0; i < n; ++i, phase += step) {
            const double v = a * std::sin(phase);
            x.push_back(v);
            x.push_back(v);
        }
    }
    return x;
}

lookup::LoudnessInfo measure(const std::vector<double>& x, int rate, int channels = 2, std::size_t block = 4096) {
    LoudnessMeter meter(rate);
    const std::size_t frames = x.size() / static_cast<std::size_t>(channels);
    for (std::size_t at = 0; at < frames; at += block)
        meter.add(x.data() + at * static_cast<std::size_t>(channels), std::min(block, frames - at), channels, rate);
    return meter.result();
}

TEST(LoudnessEbu, Tech3341IntegratedCases) {
    struct Case { const char* what; std::vector<Stretch> signal; };
    const Case cases[] = {
        {"case 1: -23 dBFS, 20 s", {{-23, 20}}},
        {"case 2: -33 dBFS, 20 s", {{-33, 20}}},
        {"case 3: -36, -23, -36 dBFS", {{-36, 10}, {-23, 60}, {-36, 10}}},
        {"case 4: -72, -36, -23, -36, -72 dBFS", {{-72, 10}, {-36, 10}, {-23, 60}, {-36, 10}, {-72, 10}}},
        {"case 5: -26, -20, -26 dBFS", {{-26, 20}, {-20, 20.1}, {-26, 20}}},
    };
    const double expected[] = {-23.0, -33.0, -23.0, -23.0, -23.0};
    for (int rate : {44100, 48000})
        for (std::size_t i = 0; i < std::size(cases); ++i) {
            const auto info = measure(stereo_sines(rate, cases[i].signal), rate);
            ASSERT_TRUE(info.lufs) << cases[i].what;
            EXPECT_NEAR(*info.lufs, expected[i], 0.1) << cases[i].what << " at " << rate;
        }
}

TEST(LoudnessEbu, Tech3342LoudnessRangeCases) {
    struct Case { const char* what; std::vector<Stretch> signal; double lra; };
    const Case cases[] = {
        {"case 1: -20 then -30 dBFS", {{-20, 20}, {-30, 20}}, 10},
        {"case 2: -20 then -15 dBFS", {{-20, 20}, {-15, 20}}, 5},
        {"case 3: -40 then -20 dBFS", {{-40, 20}, {-20, 20}}, 20},
        {"case 4: -50, -35, -20, -35, -50 dBFS", {{-50, 20}, {-35, 20}, {-20, 20}, {-35, 20}, {-50, 20}}, 15},
    };
    for (const Case& c : cases) {
        const auto info = measure(stereo_sines(48000, c.signal), 48000);
        ASSERT_TRUE(info.lra) << c.what;
        EXPECT_NEAR(*info.lra, c.lra, 1.0) << c.what;
    }
}

// Sines at a quarter and a sixth of the rate, sampled at several phases
// from their crest, and a 1 kHz tone: the true peak lies within +0.2 / -0.4
// dB of the continuous signal's peak, whatever the samples show.
TEST(LoudnessEbu, TruePeakOfSinesBetweenTheirSamples) {
    for (int rate : {44100, 48000})
        for (double divisor : {4.0, 6.0, rate / 1000.0})
            for (double degrees : {0.0, 15.0, 30.0, 45.0, 60.0, 89.0}) {
                const double peak_db = -6.0, a = std::pow(10.0, peak_db / 20.0);
                const double step = 2 * std::numbers::pi / divisor, offset = degrees * std::numbers::pi / 180.0;
                std::vector<double> x;
                for (int i = 0; i < rate; ++i) x.push_back(a * std::cos(i * step + offset));
                lookup::TruePeakMeter tp(rate, 1);
                tp.add(x.data(), x.size());
                const double measured = 20 * std::log10(tp.peak());
                EXPECT_LE(measured, peak_db + 0.2) << rate << " Hz, fs/" << divisor << ", " << degrees << "°";
                EXPECT_GE(measured, peak_db - 0.4) << rate << " Hz, fs/" << divisor << ", " << degrees << "°";
            }
    // The case read 0.6 dB high before: 48 kHz, fs/4, 45° off the crest,
    // sample peak -3.5 dBFS, true peak -0.5 dBTP.
    std::vector<double> x;
    const double a = std::pow(10.0, -0.5 / 20.0);
    for (int i = 0; i < 48000; ++i) x.push_back(a * std::cos(i * std::numbers::pi / 2 + std::numbers::pi / 4));
    const auto info = measure([&] {
        std::vector<double> s;
        for (double v : x) s.insert(s.end(), {v, v});
        return s;
    }(), 48000);
    ASSERT_TRUE(info.true_peak && info.peak_dbfs);
    EXPECT_NEAR(*info.peak_dbfs, -3.5, 0.05);
    EXPECT_GE(*info.true_peak, -0.9);
    EXPECT_LE(*info.true_peak, -0.3);
}

// Noise shaped like music, with its loud passages here and there: the
// figures agree with libebur128 fed the same samples, and do not depend on
// how the stream is cut into blocks (the skipped stretches are exact).
std::vector<double> music_like(int rate, double seconds, unsigned seed) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> n(0.0, 1.0);
    std::vector<double> x;
    double l = 0, r = 0;
    const auto frames = static_cast<std::size_t>(seconds * rate);
    for (std::size_t i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate, swell = 0.05 + 0.2 * std::pow(std::abs(std::sin(t * 1.3 + seed)), 3);
        l = 0.6 * l + n(rng);  // a gently falling spectrum
        r = 0.5 * r + n(rng);
        x.push_back(std::clamp(swell * l, -1.0, 1.0));
        x.push_back(std::clamp(swell * r, -1.0, 1.0));
    }
    return x;
}

struct Reference {
    double lufs, lra, true_peak_db;
};

Reference libebur128(const std::vector<double>& x, int rate) {
    ebur128_state* st = ebur128_init(2, static_cast<unsigned long>(rate), EBUR128_MODE_I | EBUR128_MODE_LRA | EBUR128_MODE_TRUE_PEAK);
    ebur128_add_frames_double(st, x.data(), x.size() / 2);
    Reference r{};
    ebur128_loudness_global(st, &r.lufs);
    ebur128_loudness_range(st, &r.lra);
    double tl = 0, tr = 0;
    ebur128_true_peak(st, 0, &tl);
    ebur128_true_peak(st, 1, &tr);
    r.true_peak_db = 20 * std::log10(std::max(tl, tr));
    ebur128_destroy(&st);
    return r;
}

TEST(LoudnessMeter, AgreesWithLibebur128AndIgnoresBlockSizes) {
    for (int rate : {44100, 96000}) {
        const auto x = music_like(rate, 30.0, static_cast<unsigned>(rate));
        const Reference ref = libebur128(x, rate);
        const auto a = measure(x, rate, 2, 4608), b = measure(x, rate, 2, 333);
        ASSERT_TRUE(a.lufs && a.lra && a.true_peak && a.blocks);
        EXPECT_NEAR(*a.lufs, ref.lufs, 0.051) << rate;
        EXPECT_NEAR(*a.lra, ref.lra, 0.051) << rate;
        EXPECT_NEAR(*a.true_peak, ref.true_peak_db, 0.2) << rate;
        EXPECT_EQ(a.true_peak, b.true_peak) << rate;
        EXPECT_EQ(a.blocks, b.blocks) << rate;
        // The blocks' summary gives back the track's own loudness.
        const auto from_blocks = lookup::album_loudness(std::span(&*a.blocks, 1));
        ASSERT_TRUE(from_blocks);
        EXPECT_NEAR(*from_blocks, ref.lufs, 0.05) << rate;
        // 10 blocks a second after the first 400 ms, those under the gate left out.
        EXPECT_LE(a.blocks->blocks(), 297u);
        EXPECT_GE(a.blocks->blocks(), 280u);
    }
}

TEST(LoudnessAlbum, BlocksOfSeveralTracksGateAsOneProgramme) {
    const int rate = 44100;
    std::vector<std::vector<double>> tracks;
    for (unsigned i = 0; i < 3; ++i) {
        auto x = music_like(rate, 25.0 + 5 * i, 10 + i);
        const double gain = std::pow(10.0, (i == 1 ? -8.0 : i == 2 ? -20.0 : 0.0) / 20.0);
        for (double& v : x) v *= gain;
        tracks.push_back(std::move(x));
    }
    std::vector<lookup::LoudnessBlocks> summaries;
    std::vector<ebur128_state*> states;
    ebur128_state* row = ebur128_init(2, rate, EBUR128_MODE_I);
    for (const auto& x : tracks) {
        const auto info = measure(x, rate);
        ASSERT_TRUE(info.blocks);
        // What the collection stores and reads back.
        const auto stored = lookup::LoudnessBlocks::parse(info.blocks->serialise());
        ASSERT_TRUE(stored);
        EXPECT_EQ(*stored, *info.blocks);
        EXPECT_LT(info.blocks->serialise().size(), 1000u);
        summaries.push_back(*stored);
        states.push_back(ebur128_init(2, rate, EBUR128_MODE_I));
        ebur128_add_frames_double(states.back(), x.data(), x.size() / 2);
        ebur128_add_frames_double(row, x.data(), x.size() / 2);
    }
    double multiple = 0, in_a_row = 0;
    ebur128_loudness_global_multiple(states.data(), states.size(), &multiple);
    ebur128_loudness_global(row, &in_a_row);
    const auto album = lookup::album_loudness(summaries);
    ASSERT_TRUE(album);
    EXPECT_NEAR(*album, multiple, 0.05);
    EXPECT_NEAR(*album, in_a_row, 0.1);
    // The quiet third track falls under the album's relative gate for the
    // most part: the album is louder than the mean of its tracks' energies
    // over all blocks would make it.
    double quiet = 0;
    ebur128_loudness_global(states[2], &quiet);
    EXPECT_GT(*album, quiet + 10);
    for (auto* st : states) ebur128_destroy(&st);
    ebur128_destroy(&row);

    EXPECT_FALSE(lookup::album_loudness({}));
    EXPECT_FALSE(lookup::album_loudness(std::vector<lookup::LoudnessBlocks>(2)));  // silence
}

TEST(LoudnessAlbum, SummaryBytesThatAreNotOneAreRefused) {
    lookup::LoudnessBlocks b;
    b.add_block(-23.04);
    b.add_block(-23.04);
    b.add_block(-80.0);   // under the absolute gate: not kept
    b.add_block(45.0);    // above the top: the last bin
    EXPECT_EQ(b.blocks(), 3u);
    EXPECT_EQ(b.bins()[469], 2u);
    EXPECT_EQ(b.bins()[999], 1u);
    const std::string bytes = b.serialise();
    EXPECT_EQ(lookup::LoudnessBlocks::parse(bytes), b);
    const std::string bad[] = {"", std::string("\x02", 1), bytes.substr(0, bytes.size() - 1),
                               std::string("\x01\xe9\x07\x01", 4) /* bin 1000 */, std::string("\x01\x00\x01", 3) /* gap 0 */,
                               std::string("\x01\x05\x00", 3) /* empty bin */};
    for (const std::string& s : bad) EXPECT_FALSE(lookup::LoudnessBlocks::parse(s)) << s.size();
    EXPECT_EQ(lookup::LoudnessBlocks::parse(std::string(1, '\x01')), lookup::LoudnessBlocks{});
}

}  // namespace
