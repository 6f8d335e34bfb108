// The test compressor: its transfer curve, the not-a-knot spline through the
// curve's knots, normalisation, and the 16-bit WAV writer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "redudedid/analysis/compressor.h"
#include "redudedid/analysis/cubic_spline.h"
#include "redudedid/analysis/wav_write.h"
#include "tests/support/test_support.h"

using namespace redudedid;

namespace {

// Values of the same splines computed by a separate implementation (slope
// form of the not-a-knot conditions, solved in exact rational arithmetic).
struct Reference {
    // Position handed to the spline. It may lie outside the knots, where the end pieces have to
    // carry on.
    double t;
    double value;
};

}  // namespace

TEST(CubicSpline, MatchesIndependentlyComputedValuesOnUnevenKnots) {
    const CubicSpline s({0.0, 0.5, 1.7, 2.0, 3.1, 4.0}, {1.0, -0.5, 2.25, 0.0, 1.5, -1.0});
    // The knots span 0 to 4, so -0.5 and 4.5 check that the first and last cubic go on unchanged
    // outside that range.
    const Reference refs[] = {{0.2, -0.31458637937104506}, {1.0, 1.6090123903645215}, {1.9, 0.7384024214272378},
                              {2.5, -0.7626675328373702},  {3.5, 2.1801621936087514}, {-0.5, 10.507526336103622},
                              {4.5, -11.871653200091455}};
    for (const auto& r : refs) EXPECT_NEAR(s(r.t), r.value, 1e-12) << "t = " << r.t;
}

// Not-a-knot makes the first two intervals share one cubic, and likewise the last two. Points
// taken from a single cubic therefore give that cubic back everywhere. A natural spline would
// force the second derivative to zero at the ends, while here it is 3x - 4, which is -10 at x =
// -2.
TEST(CubicSpline, ReproducesACubicExactlyWhichANaturalSplineWouldNot) {
    auto cubic = [](double x) { return 0.5 * x * x * x - 2.0 * x * x + x - 3.0; };
    std::vector<double> xs = {-2.0, -1.3, -0.1, 0.4, 1.9, 2.2, 3.7}, ys;
    for (double x : xs) ys.push_back(cubic(x));
    const CubicSpline s(xs, ys);
    // Starts before the first knot and runs on past the last one at 3.7, so extrapolation is
    // checked as well.
    for (double t = -2.5; t <= 4.0; t += 0.13) EXPECT_NEAR(s(t), cubic(t), 1e-9) << t;
    // End second derivatives are those of the cubic, not zero.
    EXPECT_NEAR(s.derivative(-2.0, 2), 3.0 * -2.0 - 4.0, 1e-9);
}

TEST(CubicSpline, IsTwiceContinuousAndNotAKnotAtTheSecondKnots) {
    const std::vector<double> xs = {0.0, 0.3, 1.0, 1.4, 2.5, 2.9, 4.0};
    const CubicSpline s(xs, {0.0, 1.0, -1.0, 0.5, 2.0, -0.5, 0.25});
    // Small enough that a continuous derivative changes by far less than the 1e-6 allowed below
    // when stepping across a knot.
    const double eps = 1e-9;
    for (std::size_t i = 1; i + 1 < xs.size(); ++i) {
        for (int order = 0; order <= 2; ++order)
            EXPECT_NEAR(s.derivative(xs[i] - eps, order), s.derivative(xs[i] + eps, order), 1e-6)
                << "knot " << i << " order " << order;
    }
    // The third derivative jumps at inner knots in general, but not at the second and second-last.
    EXPECT_NEAR(s.derivative(xs[1] - eps, 3), s.derivative(xs[1] + eps, 3), 1e-9);
    // Index 5 is the second-last of the seven knots. The third derivative is constant within a
    // piece, so the two sides must agree up to rounding.
    EXPECT_NEAR(s.derivative(xs[5] - eps, 3), s.derivative(xs[5] + eps, 3), 1e-9);
    // A real jump at the middle knot shows that the spline has not collapsed into one cubic, for
    // which the two checks above would pass trivially.
    EXPECT_GT(std::fabs(s.derivative(xs[3] - eps, 3) - s.derivative(xs[3] + eps, 3)), 1e-3);
}

TEST(CubicSpline, FewPointsGiveTheLineOrTheParabola) {
    // Two points give the line of slope 2: 1 + 2 × 1.5 = 4.
    const CubicSpline line({0.0, 2.0}, {1.0, 5.0});
    EXPECT_DOUBLE_EQ(line(1.5), 4.0);
    const CubicSpline parabola({0.0, 1.0, 3.0}, {0.0, 1.0, 9.0});  // x²
    EXPECT_NEAR(parabola(2.0), 4.0, 1e-12);
    EXPECT_NEAR(parabola(-1.0), 1.0, 1e-12);
    // A repeated position would mean an interval of zero width, so it is refused, as is a single
    // point.
    EXPECT_THROW(CubicSpline({0.0, 0.0, 1.0}, {1.0, 2.0, 3.0}), std::invalid_argument);
    EXPECT_THROW(CubicSpline({0.0}, {1.0}), std::invalid_argument);
}

TEST(DynCompressor, ModalitiesSetBothFieldsAndPrintThem) {
    struct Case {
        const char* modality;
        double max_db, limit;
        // Text returned by the call: maxDB, then linear_limit, six decimals each and a space after
        // both.
        const char* line;
    };
    const Case cases[] = {
        {"very_soft", -2.0, 0.5, "-2.000000 0.500000 "}, {"v", -2.0, 0.5, "-2.000000 0.500000 "},
        {"soft", -3.0, 0.3, "-3.000000 0.300000 "},      {"s", -3.0, 0.3, "-3.000000 0.300000 "},
        {"medium", -5.0, 0.3, "-5.000000 0.300000 "},    {"m", -5.0, 0.3, "-5.000000 0.300000 "},
        {"hard", -7.0, 0.3, "-7.000000 0.300000 "},      {"h", -7.0, 0.3, "-7.000000 0.300000 "},
        {"very_hard", -9.0, 0.2, "-9.000000 0.200000 "}, {"vh", -9.0, 0.2, "-9.000000 0.200000 "},
        {"loud", -3.0, 0.3, "-3.000000 0.300000 "},      {"", -3.0, 0.3, "-3.000000 0.300000 "},
    };
    for (const auto& c : cases) {
        DynCompressor d;
        // A value that no modality uses, so a call that left the field alone would be noticed.
        d.maxDB = 99.0;
        EXPECT_EQ(d.set_compression_modality(c.modality), c.line) << c.modality;
        EXPECT_EQ(d.maxDB, c.max_db) << c.modality;
        EXPECT_EQ(d.linear_limit, c.limit) << c.modality;
    }
}

TEST(DynCompressor, CurveIsLinearBelowTheLimitAndFallsToMaxDbAtFullScale) {
    // Medium has its limit at 0.3 and maxDB at -5, so full scale comes out at 10^(-5/20), about
    // 0.562. The curve is odd: negative input gives the mirrored output.
    DynCompressor d;
    d.set_compression_modality("medium");
    EXPECT_DOUBLE_EQ(d.c_fun(0.3), 0.3);
    EXPECT_DOUBLE_EQ(d.c_fun(-0.2), -0.2);
    EXPECT_NEAR(d.c_fun(1.0), std::pow(10.0, -5.0 / 20.0), 1e-15);
    EXPECT_NEAR(d.c_fun(-1.0), -std::pow(10.0, -5.0 / 20.0), 1e-15);
    // Halfway between the limit and full scale the gain is half of maxDB.
    EXPECT_NEAR(d.c_fun(0.65), 0.65 * std::pow(10.0, -2.5 / 20.0), 1e-12);

    DynCompressor hard, soft;
    hard.set_compression_modality("very_hard");
    soft.set_compression_modality("very_soft");
    for (int i = 0; i <= 10; ++i) {
        const double x = i / 10.0;
        // At or below the limit the curve must return x itself, not something a rounding error
        // smaller. For very_hard, x = 0.2 is still linear and 0.3 is the first point reduced. The
        // 1e-12 keeps the limit itself on the linear side.
        EXPECT_EQ(hard.c_fun(x) < x, x > 0.2 + 1e-12) << x;
        EXPECT_EQ(soft.c_fun(x) < x, x > 0.5 + 1e-12) << x;
    }
}

TEST(DynCompressor, SplineOfTheKnotsMatchesIndependentValues) {
    struct Case {
        const char* modality;
        std::vector<Reference> refs;
    };
    // The spline meets the curve at 0.3 and ±1 but departs from it in between. At 0.05 medium
    // gives 0.0502 and very_hard 0.0491, where the curve itself is still linear. These values
    // therefore cannot be replaced by c_fun.
    const Case cases[] = {
        {"medium",
         {{0.05, 0.05020797006585343}, {0.25, 0.2522876707243877}, {0.35, 0.33752599318448356},
          {0.55, 0.44790973162481384}, {0.95, 0.5566480898612248}, {-0.77, -0.5231644438883196},
          {1.0, 0.5623413251903491}, {-1.0, -0.5623413251903491}, {0.3, 0.3}}},
        {"very_hard",
         {{0.05, 0.04912781435424691}, {0.25, 0.23585033251198867}, {0.35, 0.28779230494530844},
          {0.55, 0.34950439202100453}, {0.95, 0.35961674351998985}, {-0.77, -0.3680138549894001}}},
    };
    for (const auto& c : cases) {
        DynCompressor d;
        d.set_compression_modality(c.modality);
        const CubicSpline s = d.transfer_spline();
        for (const auto& r : c.refs) EXPECT_NEAR(s(r.t), r.value, 1e-12) << c.modality << " at " << r.t;
        // Exact, not near: a zero sample has to stay zero.
        EXPECT_EQ(s(0.0), 0.0);
    }
}

TEST(DynCompressor, NormalisesToFullScaleKeepingShapeSignAndPrecision) {
    DynCompressor d;
    d.set_compression_modality("medium");
    // Interleaved, so with two channels the rows are (0.3, -0.15), (0.6, -0.9) and (0, 0.45).
    const std::vector<float> in = {0.3f, -0.15f, 0.6f, -0.9f, 0.0f, 0.45f};
    const SampleMatrix out = d.dyn_compressor(SampleView(std::span<const float>(in), 2), 44100);
    ASSERT_FALSE(out.is_double());
    ASSERT_EQ(out.rows(), 3u);
    ASSERT_EQ(out.cols(), 2u);
    const CubicSpline s = d.transfer_spline();
    // One peak serves both channels, which keeps their balance. It comes from the -0.9 in the
    // second channel.
    const double peak = std::fabs(s(-0.9));
    double largest = 0.0;
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 2; ++c) {
            const double x = in[r * 2 + c];
            // The tolerance is that of float, since float input gives float output.
            EXPECT_NEAR(out.at(r, c), s(x) / peak, 1e-6);
            EXPECT_EQ(out.at(r, c) < 0, x < 0);
            largest = std::max(largest, std::fabs(out.at(r, c)));
        }
    }
    // Exact equality holds because the peak sample is divided by its own magnitude.
    EXPECT_EQ(largest, 1.0);
    EXPECT_EQ(out.at(1, 1), -1.0);

    // All three values lie below the 0.3 limit, yet the result is still raised until the largest,
    // 0.25, reaches full scale.
    const std::vector<double> din = {0.1, -0.2, 0.25};
    const SampleMatrix dout = d.dyn_compressor(SampleView(std::span<const double>(din), 1), 48000);
    EXPECT_TRUE(dout.is_double());
    EXPECT_EQ(dout.at(2, 0), 1.0);
}

// With a peak of zero, scaling would compute 0/0, and the resulting NaN would fail the equality
// checks.
TEST(DynCompressor, SilenceStaysSilentWithoutDividingByZero) {
    DynCompressor d;
    const std::vector<float> in(1000, 0.0f);
    const SampleMatrix out = d.dyn_compressor(SampleView(std::span<const float>(in), 2), 44100);
    ASSERT_EQ(out.rows(), 500u);
    for (std::size_t r = 0; r < out.rows(); ++r) {
        EXPECT_EQ(out.at(r, 0), 0.0);
        EXPECT_EQ(out.at(r, 1), 0.0);
    }
}

namespace {

// Reads four little-endian bytes, highest first: 44100 is stored as 44 AC 00 00 in hex. The cast
// to unsigned char keeps bytes from 0x80 up from being sign-extended into the higher bits.
std::uint32_t u32(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + i]);
    return v;
}
std::uint16_t u16(const std::string& b, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
// Reinterprets the same 16 bits as two's complement: 0x8001 becomes -32767.
std::int16_t s16(const std::string& b, std::size_t at) { return static_cast<std::int16_t>(u16(b, at)); }

}  // namespace

TEST(WavWrite, WritesA16BitPcmHeaderAndTruncatedSamples) {
    testsupport::TempDir dir;
    const auto path = dir / "out.wav";
    // Longer than the 60 bytes expected, so any leftover would show in the size.
    testsupport::write_file(path, std::string(1000, 'x'));  // replaced, not appended to
    const std::vector<double> in = {1.0, -1.0, 0.5, -0.5, 0.0, 0.99999, 0.00002, -0.00002};
    wav_write(path, 44100.9, SampleView(std::span<const double>(in), 2));
    const std::string b = testsupport::read_file(path);
    ASSERT_EQ(b.size(), 44u + 16u);
    EXPECT_EQ(b.substr(0, 4), "RIFF");
    // The RIFF size leaves out its own eight bytes of tag and length: 60 - 8 = 52.
    EXPECT_EQ(u32(b, 4), 36u + 16u);
    EXPECT_EQ(b.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(b, 16), 16u);
    EXPECT_EQ(u16(b, 20), 1);       // PCM
    EXPECT_EQ(u16(b, 22), 2);       // channels
    EXPECT_EQ(u32(b, 24), 44100u);  // whole part of the rate
    // Bytes per second: the rate times two channels of two bytes.
    EXPECT_EQ(u32(b, 28), 44100u * 4);
    EXPECT_EQ(u16(b, 32), 4);
    EXPECT_EQ(u16(b, 34), 16);
    EXPECT_EQ(b.substr(36, 4), "data");
    EXPECT_EQ(u32(b, 40), 16u);
    // Samples are scaled by 32767.5 and cut towards zero: 0.5 gives 16383.75, hence 16383, and
    // -0.5 gives -16383, not -16384. 0.00002 gives 0.66 and becomes 0.
    const std::int16_t expected[] = {32767, -32767, 16383, -16383, 0, 32767, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(s16(b, 44 + 2 * i), expected[i]) << i;
}

TEST(WavWrite, OneColumnIsMonoAndUnwritablePathsThrow) {
    testsupport::TempDir dir;
    const std::vector<float> in = {0.25f, -0.25f, 0.75f};
    wav_write(dir / "mono.wav", 48000, SampleView(std::span<const float>(in), 1));
    const std::string b = testsupport::read_file(dir / "mono.wav");
    EXPECT_EQ(u16(b, 22), 1);
    EXPECT_EQ(u32(b, 24), 48000u);
    EXPECT_EQ(u32(b, 40), 6u);
    // Byte 48 is the third sample: 44 bytes of header and two samples of two bytes.
    EXPECT_EQ(s16(b, 48), 24575);  // 0.75 × 32767.5 = 24575.6
    // The folder does not exist, and the writer must report that, not create it.
    EXPECT_THROW(wav_write(dir / "missing" / "x.wav", 48000, SampleView(std::span<const float>(in), 1)),
                 std::runtime_error);
}

// The compressor writes under a fixed name in the shared temporary folder:
// a link planted there by another user is replaced, its target untouched.
TEST(WavWrite, PlantedLinkIsReplacedNotFollowed) {
    testsupport::TempDir dir;
    testsupport::write_file(dir / "victim", "precious");
    std::filesystem::create_symlink(dir / "victim", dir / "t.flac-compressed-.wav");
    const std::vector<float> in = {0.25f, -0.25f};
    wav_write(dir / "t.flac-compressed-.wav", 48000, SampleView(std::span<const float>(in), 1));
    // Writing through the link would have changed this file. The next two checks show that the
    // name now holds a file of its own with the WAV data in it.
    EXPECT_EQ(testsupport::read_file(dir / "victim"), "precious");
    EXPECT_FALSE(std::filesystem::is_symlink(dir / "t.flac-compressed-.wav"));
    EXPECT_EQ(testsupport::read_file(dir / "t.flac-compressed-.wav").substr(0, 4), "RIFF");
}
