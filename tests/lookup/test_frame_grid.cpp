// Frame-grid evidence on short synthetic buffers: audio made as MDCT frames
// with quantised (zero) coefficients, the way AAC and Vorbis decoders make
// it, shows its grid at the right phase under the right window; noise and
// resampled audio show none.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "common/kaiser.h"
#include "lookup/provenance/frame_grid.h"

namespace {

constexpr int kN = lookup::kGridBlock;

std::vector<double> window(const std::string& shape) {
    std::vector<double> w(2 * kN);
    if (shape == "kbd") {
        std::vector<double> k(kN + 1);
        double total = 0, sum = 0;
        for (int n = 0; n <= kN; ++n) total += k[n] = common::bessel_i0(4 * std::numbers::pi * std::sqrt(std::max(0.0, 1 - std::pow(2.0 * n / kN - 1, 2))));
        for (int n = 0; n < kN; ++n) w[n] = w[2 * kN - 1 - n] = std::sqrt((sum += k[n]) / total);
        return w;
    }
    for (int n = 0; n < 2 * kN; ++n) {
        const double s = std::sin(std::numbers::pi * (n + 0.5) / (2 * kN));
        w[n] = shape == "vorbis" ? std::sin(std::numbers::pi / 2 * s * s) : s;
    }
    return w;
}

// `frames` MDCT frames of random coefficients, a share of them zero, put
// together by the inverse transform; starts `phase` samples into the grid,
// rounded to `bits`-bit samples.
std::vector<double> coded(const std::string& shape, int phase, int bits, double zero_share, unsigned seed, int frames = 9) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> gauss(0.0, 1.0);
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    const auto w = window(shape);
    std::vector<double> cosines(static_cast<std::size_t>(2 * kN) * kN);
    for (int n = 0; n < 2 * kN; ++n)
        for (int k = 0; k < kN; ++k) cosines[static_cast<std::size_t>(n) * kN + k] = std::cos(std::numbers::pi / kN * (n + 0.5 + kN / 2.0) * (k + 0.5));
    std::vector<double> y(static_cast<std::size_t>(frames + 1) * kN, 0.0);
    for (int f = 0; f < frames; ++f) {
        std::vector<double> X(kN);
        for (int k = 0; k < kN; ++k)
            X[k] = uniform(rng) < zero_share ? 0.0 : 0.1 * gauss(rng) / (1.0 + k / 100.0);
        for (int n = 0; n < 2 * kN; ++n) {
            double v = 0;
            for (int k = 0; k < kN; ++k) v += X[k] * cosines[static_cast<std::size_t>(n) * kN + k];
            y[static_cast<std::size_t>(f) * kN + n] += std::sqrt(2.0 / kN) * v * w[n];
        }
    }
    // Drop the half-made first frame and start `phase` samples into the grid.
    std::vector<double> out(y.begin() + kN - phase, y.end() - kN);
    const double step = std::ldexp(1.0, -(bits - 1));
    for (double& v : out) v = std::round(v / step) * step;
    return out;
}

lookup::GridStretch stretch(std::vector<double> left, std::vector<double> right = {}, std::size_t start = 0) {
    return {start, std::move(left), std::move(right)};
}

TEST(FrameGrid, FindsTheGridOfCodedFrames) {
    struct Row { const char* window; int phase; int bits; std::string codec; };
    const Row rows[] = {
        {"kbd", 0, 16, "AAC"},
        {"kbd", 517, 24, "AAC"},
        {"sine", 300, 16, "AAC"},
        {"vorbis", 77, 16, "Vorbis"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::string(r.window) + " at " + std::to_string(r.phase));
        const auto left = coded(r.window, r.phase, r.bits, 0.3, 1), right = coded(r.window, r.phase, r.bits, 0.3, 2);
        ASSERT_GE(left.size(), lookup::kGridStretchFrames);
        const std::vector<lookup::GridStretch> s{stretch(left, right, 44100)};
        const auto grid = lookup::find_frame_grid(s, 44100, r.bits);
        ASSERT_TRUE(grid);
        EXPECT_EQ(grid->codec, r.codec);
        EXPECT_EQ(grid->window, r.window);
        // The phase in the stream: the stretch starts 44100 samples in.
        EXPECT_EQ(grid->offset, (44100 + r.phase) % kN);
        EXPECT_GE(grid->contrast, lookup::kFrameGridContrast);
        EXPECT_GT(grid->zero_share, 0.2);
        EXPECT_LT(grid->usual_share, 0.05);
        EXPECT_EQ(grid->stretches_agreeing, 1);
    }
}

TEST(FrameGrid, NoGridInNoiseNorAfterResamplingNorInSilence) {
    std::mt19937 rng(9);
    std::normal_distribution<double> gauss(0.0, 0.05);
    std::vector<double> noise(lookup::kGridStretchFrames + 100);
    for (double& v : noise) v = std::round(gauss(rng) * 32768) / 32768;
    const std::vector<lookup::GridStretch> genuine{stretch(noise), stretch(noise, {}, 300000)};
    EXPECT_FALSE(lookup::find_frame_grid(genuine, 44100, 16));
    // Frames with zeros, but in a stream of 96 kHz: no codec's grid is judged there.
    const std::vector<lookup::GridStretch> hires{stretch(coded("kbd", 0, 24, 0.3, 3))};
    EXPECT_FALSE(lookup::find_frame_grid(hires, 96000, 24));
    const std::vector<lookup::GridStretch> quiet{stretch(std::vector<double>(lookup::kGridStretchFrames, 0.0))};
    EXPECT_FALSE(lookup::find_frame_grid(quiet, 44100, 16));
    EXPECT_FALSE(lookup::find_frame_grid({}, 44100, 16));
}

TEST(FrameGrid, StretchesMustAgreeOnThePhase) {
    // Three stretches coded on grids of different phases in one stream: no
    // codec grid holds for the stream (half of them must agree).
    const auto a = coded("kbd", 0, 16, 0.3, 4), b = coded("kbd", 200, 16, 0.3, 5), d = coded("kbd", 700, 16, 0.3, 7);
    const std::vector<lookup::GridStretch> s{stretch(a, {}, 0), stretch(b, {}, 8 * 44100), stretch(d, {}, 25 * 44100)};
    EXPECT_FALSE(lookup::find_frame_grid(s, 44100, 16));
    // On the same grid, they agree.
    const auto c = coded("kbd", (8 * 44100) % kN == 0 ? 0 : kN - (8 * 44100) % kN, 16, 0.3, 6);
    const std::vector<lookup::GridStretch> same{stretch(a, {}, 0), stretch(c, {}, 8 * 44100)};
    const auto grid = lookup::find_frame_grid(same, 44100, 16);
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->stretches_agreeing, 2);
}

}  // namespace
