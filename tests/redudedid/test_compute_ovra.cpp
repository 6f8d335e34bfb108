// DR, peak and RMS of matrices built so that each block's peak and RMS are
// known by construction: alternating +a/-a samples (|y| = a, block dr_rms
// a*sqrt(2)) with single spikes where a block's peak must stand out.
#include <gtest/gtest.h>

#include <cmath>

#include "redudedid/measuring/audio_math.h"
#include "redudedid/measuring/compute_ovra.h"
#include "redudedid/number_format.h"

using namespace redudedid;

namespace {

// Mono or multichannel float matrix of `frames` rows, every channel alternating +a/-a.
Matrix<float> alternating(std::size_t frames, std::size_t channels, float a) {
    Matrix<float> m(frames, channels);
    for (std::size_t r = 0; r < frames; ++r)
        for (std::size_t c = 0; c < channels; ++c) m(r, c) = (r % 2 == 0) ? a : -a;
    return m;
}

double db(double v) { return 20.0 * std::log10(v); }

// dr_rms^2 of an alternating block of length L with one spike s replacing a sample.
double rms2_with_spike(double a, double s, double L) { return 2.0 * ((L - 1) * a * a + s * s) / L; }

}  // namespace

TEST(OvraBlocks, LengthDependsOnRate) {
    EXPECT_EQ(ovra_block_frames(44100), 132480);
    EXPECT_EQ(ovra_block_frames(48000), 144000);
    EXPECT_EQ(ovra_block_frames(96000), 288000);
    EXPECT_EQ(ovra_block_frames(22050), 66150);
}

TEST(OvraBlocks, SecondHighestPeakAndLoudestFifthOfTenBlocks) {
    // 48 kHz mono, 9 full blocks and a half block: S = 10, n = 2.
    const std::size_t B = 144000, L9 = B / 2;
    const float a = 0.01f, loud = 0.02f;
    Matrix<float> m = alternating(9 * B + L9, 1, a);
    for (std::size_t r = 9 * B; r < m.rows; ++r) m(r, 0) = (r % 2 == 0) ? loud : -loud;
    m(3 * B + 10, 0) = 1.0f;   // highest peak
    m(7 * B + 10, 0) = 0.5f;   // second highest: the one that counts
    const OvraResult res = compute_ovra(MatrixView<float>(m), 48000);

    // Top two block RMS values: the partial last block (its own length) and block 3.
    const double r_last2 = 2.0 * double(loud) * double(loud);
    const double r_3 = rms2_with_spike(a, 1.0, double(B));
    const double expected = db(0.5 / std::sqrt((r_last2 + r_3) / 2.0));
    ASSERT_GT(std::fabs(expected - std::round(expected)), 0.05);  // far from a rounding edge
    EXPECT_EQ(res.ovra, static_cast<int>(std::nearbyint(expected)));
    EXPECT_EQ(format_fixed(res.dB_peak, 2), "0.00");
}

TEST(OvraBlocks, BlockLengthAt44100Is132480Frames) {
    // Spike 1.0 at frame 132400 lies in block 0 only with 132480-frame blocks;
    // with 132300-frame blocks both spikes would share block 1 and P2 would be a.
    const std::size_t B = 132480;
    const float a = 0.15f;
    Matrix<float> m = alternating(2 * B, 1, a);  // exactly two blocks: S = 3, the last one empty
    m(132400, 0) = 1.0f;
    m(200000, 0) = 0.5f;
    const OvraResult res = compute_ovra(MatrixView<float>(m), 44100);
    // n = floor(3 * 0.2) = 0, raised to 1: only the loudest block RMS counts.
    const double r0 = rms2_with_spike(a, 1.0, double(B));
    const double r1 = rms2_with_spike(a, 0.5, double(B));
    const double expected = db(0.5 / std::sqrt(std::max(r0, r1)));
    ASSERT_GT(std::fabs(expected - std::round(expected)), 0.05);
    EXPECT_EQ(res.ovra, static_cast<int>(std::nearbyint(expected)));
}

TEST(OvraBlocks, SingleFrameLastBlockCounts) {
    const std::size_t B = 144000;
    Matrix<float> m = alternating(B + 1, 1, 0.1f);
    m(B, 0) = 0.9f;
    const OvraResult res = compute_ovra(MatrixView<float>(m), 48000);
    // Peaks {0.1, 0.9}: P2 = 0.1; loudest block RMS is the one-frame block: sqrt(2 * 0.81).
    const double expected = db(double(0.1f) / std::sqrt(2.0 * double(0.9f) * double(0.9f)));
    EXPECT_EQ(res.ovra, static_cast<int>(std::nearbyint(expected)));
    EXPECT_EQ(res.ovra, -22);
}

TEST(OvraBlocks, ShortTrackIsOneBlockOfPeakOverRms) {
    // 2 s at 44100 Hz: S = 1, n = 1, P2 is the only block's peak.
    Matrix<float> m = alternating(88200, 2, 0.1f);
    m(500, 0) = 0.8f;
    m(501, 1) = -0.6f;
    const OvraResult res = compute_ovra(MatrixView<float>(m), 44100);
    const std::vector<double> rms = dr_rms(MatrixView<float>(m));
    const double left = db(0.8 / rms[0]);
    const double right = db(double(0.6f) / rms[1]);
    EXPECT_EQ(res.ovra, static_cast<int>(std::nearbyint((left + right) / 2.0)));
    EXPECT_NEAR(res.dB_peak, db(0.8), 1e-6);
    EXPECT_NEAR(res.dB_rms, db((rms[0] + rms[1]) / 2.0), 1e-9);
}

TEST(OvraChannels, SilentChannelHalvesTheValue) {
    Matrix<float> m = alternating(88200, 2, 0.1f);
    for (std::size_t r = 0; r < m.rows; ++r) m(r, 0) = 0.0f;
    m(10, 1) = 1.0f;
    const OvraResult res = compute_ovra(MatrixView<float>(m), 44100);
    const double right = db(1.0 / std::sqrt(rms2_with_spike(0.1f, 1.0, 88200.0)));
    EXPECT_EQ(res.ovra, static_cast<int>(std::nearbyint(right / 2.0)));
    EXPECT_NE(res.ovra, static_cast<int>(std::nearbyint(right)));
}

TEST(OvraChannels, FullScaleSquareIsNegative) {
    const OvraResult res = compute_ovra(MatrixView<float>(alternating(5 * 44100, 2, 1.0f)), 44100);
    EXPECT_EQ(res.ovra, -3);
    EXPECT_EQ(format_fixed(res.dB_peak, 2), "0.00");
    EXPECT_EQ(format_fixed(res.dB_rms, 2), "3.01");
}

TEST(OvraChannels, SilenceAndEmptyTrack) {
    const OvraResult silent = compute_ovra(MatrixView<float>(Matrix<float>(44100, 2)), 44100);
    EXPECT_EQ(silent.ovra, 0);
    EXPECT_TRUE(std::isinf(silent.dB_peak) && silent.dB_peak < 0);
    EXPECT_TRUE(std::isinf(silent.dB_rms) && silent.dB_rms < 0);

    StructDuration d;
    const OvraResult empty = compute_ovra(MatrixView<float>(Matrix<float>(0, 2)), 44100, &d);
    EXPECT_EQ(empty.ovra, 0);
    EXPECT_TRUE(std::isinf(empty.dB_peak) && empty.dB_peak < 0);
    EXPECT_TRUE(std::isnan(empty.dB_rms));
    EXPECT_EQ(format_fixed(empty.dB_rms, 2), "nan");
    EXPECT_EQ(d.to_str(), "0:00");
}

TEST(OvraChannels, DoubleMatrixGivesTheSameValues) {
    Matrix<float> f = alternating(3 * 48000 + 777, 2, 0.2f);
    f(100, 0) = 0.9f;
    Matrix<double> d(f.rows, f.cols);
    for (std::size_t i = 0; i < f.data.size(); ++i) d.data[i] = f.data[i];
    const OvraResult a = compute_ovra(SampleMatrix(std::move(f)), 48000);
    const OvraResult b = compute_ovra(SampleMatrix(std::move(d)), 48000);
    EXPECT_EQ(a.ovra, b.ovra);
    EXPECT_DOUBLE_EQ(a.dB_peak, b.dB_peak);
    EXPECT_DOUBLE_EQ(a.dB_rms, b.dB_rms);
}

TEST(OvraChannels, FillsTheDuration) {
    StructDuration d;
    compute_ovra(MatrixView<float>(alternating(44100 * 125 / 10, 1, 0.1f)), 44100, &d);
    EXPECT_EQ(d.to_str(), "0:12");
}

TEST(Rounding, HalvesGoToTheEvenNumber) {
    const std::pair<double, double> cases[] = {{12.5, 12}, {13.5, 14}, {11.5, 12}, {-2.5, -2},
                                               {0.5, 0},   {12.49, 12}, {12.51, 13}};
    for (auto [in, out] : cases) EXPECT_EQ(round_half_even(in), out) << in;
}
