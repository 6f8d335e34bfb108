/*
 * Checks the arithmetic behind the measured results: SHA-1, the track fingerprint built on it,
 * level helpers, number texts and durations. Sha1 is first held against known digests, because the
 * fingerprint tests then use it to compute their expected values independently of sha1_track_v1.
 * The remaining tests are mostly tables of inputs and exact texts, chosen at ties, limits and
 * malformed input. A change of rounding, precision or sampling step therefore shows up as a
 * different digest or string.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "redudedid/measuring/audio_math.h"
#include "redudedid/number_format.h"
#include "redudedid/measuring/sha1.h"
#include "redudedid/measuring/struct_duration.h"

using namespace redudedid;

TEST(Sha1, KnownDigests) {
    EXPECT_EQ(sha1_hex(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
    EXPECT_EQ(sha1_hex("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(sha1_hex("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              "84983e441c3bd26ebaae4aa1f95129e5e54670f1");
    // Fed in odd pieces across block boundaries.
    Sha1 h;
    const std::string million(1000000, 'a');
    // 997 is no multiple of the 64-byte SHA-1 block, so the pieces keep ending at different places
    // inside a block. The last one is cut by substr to the 9 characters left.
    for (std::size_t i = 0; i < million.size(); i += 997) h.update(std::string_view(million).substr(i, 997));
    EXPECT_EQ(h.hexdigest(), "34aa973cd4c4daa4f61eeb2bdbad27316534016f");
}

namespace {

template <typename T>
Matrix<T> ramp(std::size_t rows, std::size_t cols) {
    Matrix<T> m(rows, cols);
    // Values repeat every 2000 elements and stay between 0 and 0.49975, so a sample set to 0.75
    // later is certain to be a change.
    for (std::size_t i = 0; i < m.data.size(); ++i) m.data[i] = static_cast<T>((i % 2000) / 4000.0);
    return m;
}

// The fingerprint computed by hand: the chosen rows, ext added in T, raw bytes.
template <typename T>
std::string manual_fingerprint(const Matrix<T>& m, std::size_t step, int ext) {
    Sha1 h;
    for (std::size_t r = 0; r < m.rows; r += step)
        for (std::size_t c = 0; c < m.cols; ++c) {
            // The code is converted to T before the addition and the sum is kept in T, so rounding
            // happens in the precision of the samples.
            const T v = static_cast<T>(m(r, c) + static_cast<T>(ext));
            h.update(&v, sizeof v);
        }
    return h.hexdigest();
}

}  // namespace

TEST(TrackFingerprint, EveryFrameUpTo88200ThenEveryHundredth) {
    const Matrix<float> small = ramp<float>(88200, 2);
    // 88200 frames is the last length hashed in full; a single frame more switches to every
    // hundredth.
    EXPECT_EQ(sha1_track_v1(SampleMatrix(small), 0), manual_fingerprint(small, 1, 0));
    const Matrix<float> big = ramp<float>(88201, 2);
    EXPECT_EQ(sha1_track_v1(SampleMatrix(big), 0), manual_fingerprint(big, 100, 0));
    // 88201 frames hash frames 0, 100, ..., 88200: 883 frames.
    Matrix<float> tail = big;
    // Frame 88200 is a multiple of 100 and the last one hashed, so a change in either of its
    // channels must alter the digest.
    tail(88200, 1) = 0.75f;
    EXPECT_NE(sha1_track_v1(SampleMatrix(tail), 0), sha1_track_v1(SampleMatrix(big), 0));
    tail = big;
    tail(88199, 1) = 0.75f;  // not a hashed frame
    EXPECT_EQ(sha1_track_v1(SampleMatrix(tail), 0), sha1_track_v1(SampleMatrix(big), 0));
}

TEST(TrackFingerprint, PrecisionAndFileTypeCodeMatter) {
    const Matrix<float> f = ramp<float>(1000, 2);
    Matrix<double> d(f.rows, f.cols);
    // Widening float to double is exact, so both matrices hold equal numbers. Their digests still
    // differ, because the raw bytes are hashed and a double has eight of them.
    for (std::size_t i = 0; i < f.data.size(); ++i) d.data[i] = f.data[i];
    EXPECT_EQ(sha1_track_v1(SampleMatrix(d), 6), manual_fingerprint(d, 1, 6));
    EXPECT_NE(sha1_track_v1(SampleMatrix(d), 6), sha1_track_v1(SampleMatrix(f), 6));
    EXPECT_NE(sha1_track_v1(SampleMatrix(f), 0), sha1_track_v1(SampleMatrix(f), 6));
    // Leaving out the file type code is the same as passing 0.
    EXPECT_EQ(sha1_track_v1(SampleMatrix(f)), sha1_track_v1(SampleMatrix(f), 0));
    // The code is added in single precision: 6 + 1e-8 stays 6.0f.
    Matrix<float> tiny(1, 1);
    // Neighbouring floats near 6 are about 4.8e-7 apart, so adding 1e-8 is lost. A sum made in
    // double precision would keep it and change the digest.
    tiny(0, 0) = 1e-8f;
    const float six = 6.0f;
    Sha1 h;
    h.update(&six, sizeof six);
    EXPECT_EQ(sha1_track_v1(SampleMatrix(tiny), 6), h.hexdigest());
}

TEST(AudioMath, RmsHelpers) {
    std::vector<double> sine(4800);
    // 100 Hz at 48000 samples per second takes 480 samples per period, so the array holds ten
    // whole periods and its mean square is 0.5.
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = std::sin(2 * M_PI * 100 * i / 48000.0);
    // dr_rms takes the root of twice the mean square, so a full-scale sine reads 1.0, where u_rms
    // gives the plain 0.7071.
    EXPECT_NEAR(dr_rms(sine), 1.0, 1e-12);
    EXPECT_NEAR(u_rms(sine), std::sqrt(0.5), 1e-12);
    // decibel_u uses 20 × log10 of the ratio and decibel_p 10 × log10, so halving gives -6.02 and
    // -3.01.
    EXPECT_NEAR(decibel_u(0.5, 1.0), -6.0206, 1e-4);
    EXPECT_NEAR(decibel_p(0.5, 1.0), -3.0103, 1e-4);
    EXPECT_DOUBLE_EQ(audio_min(), std::pow(2.0, -24));
    EXPECT_DOUBLE_EQ(audio_min16(), std::pow(2.0, -16));
    EXPECT_NEAR(max_dynamic(24), 144.49, 0.01);
    // The largest magnitude, 0.4, is brought to the target 0.5, so every value is multiplied by
    // 1.25 and keeps its sign: 0.1 becomes 0.125.
    const std::vector<double> n = normalize({0.1, -0.4, 0.2}, 0.5);
    EXPECT_DOUBLE_EQ(n[1], -0.5);
    EXPECT_DOUBLE_EQ(n[0], 0.125);
    Matrix<float> m(2, 2);
    m.data = {0.1f, 0.2f, -0.5f, 0.25f};
    // Without a target the peak becomes 1: the factor is 1 / 0.5 = 2, and float input stays float.
    const SampleMatrix nm = normalize(SampleMatrix(m));
    EXPECT_FALSE(nm.is_double());
    EXPECT_FLOAT_EQ(static_cast<float>(nm.at(1, 0)), -1.0f);
}

TEST(NumberFormat, FixedDecimals) {
    // 0.125 and 0.375 are exact in binary and thus true ties, which go to the even digit: 0.12 and
    // 0.38. A negative value rounded to zero keeps its sign, while NaN loses it.
    const std::pair<double, const char*> cases[] = {
        {-0.1, "-0.10"}, {-12.345, "-12.35"}, {0.125, "0.12"}, {0.375, "0.38"}, {-0.001, "-0.00"},
        {std::numeric_limits<double>::infinity(), "inf"}, {-std::numeric_limits<double>::infinity(), "-inf"},
        {-std::numeric_limits<double>::quiet_NaN(), "nan"}};
    for (auto [v, text] : cases) EXPECT_EQ(format_fixed(v, 2), text) << v;
}

TEST(NumberFormat, ShortestRoundTrip) {
    // The fewest digits that read back as the same double are printed. Whole numbers keep a ".0",
    // and the exponent form appears at 1e16 and for 0.00001, but not yet for 0.0001.
    const std::pair<double, const char*> cases[] = {
        {245.626122, "245.626122"}, {180.0, "180.0"}, {0.0, "0.0"}, {1e16, "1e+16"},
        {1500000000.0, "1500000000.0"}, {0.0001, "0.0001"}, {0.00001, "1e-05"}, {0.1 + 0.2, "0.30000000000000004"},
        {123456789012345.6, "123456789012345.6"}, {-2.5, "-2.5"}};
    for (auto [v, text] : cases) EXPECT_EQ(format_shortest(v), text) << text;
}

// The integer reader replaces std::stoll: it must read every text as stoll does.
TEST(NumberFormat, LeadingIntegerReadsAsStoll) {
    const char* texts[] = {"0", "42", "  42", "\t-7", "+5", "128000 bps", "1411200", "-0", "007",
                           "9223372036854775807", "-9223372036854775808", "9223372036854775808",
                           "-9223372036854775809", "", " ", "abc", "+-5", "-+5", "- 5", "+", "x12", "12x"};
    for (const char* text : texts) {
        std::optional<long long> expected;
        try {
            // stoll skips leading blanks and ignores what follows the digits, so "128000 bps" is
            // 128000 and "12x" is 12. It throws both for text without a number and for values
            // outside long long; either becomes nullopt.
            expected = std::stoll(text);
        } catch (const std::exception&) {
            expected = std::nullopt;
        }
        EXPECT_EQ(leading_integer(text), expected) << '"' << text << '"';
    }
}

TEST(Duration, MinutesAndSeconds) {
    struct Case { std::int64_t samples; int fs; const char* text; };
    // Seconds are cut off, not rounded: 599 × 4410 samples are 59.9 s and read 0:59. Minutes are
    // not split into hours, and a sample rate of 0 gives 0:00 instead of a division by zero.
    const Case cases[] = {{3599LL * 44100, 44100, "59:59"}, {3600LL * 44100, 44100, "60:00"},
                          {599 * 4410, 44100, "0:59"},      {247 * 48000, 48000, "4:07"},
                          {3690LL * 96000, 96000, "61:30"}, {2 * 44100, 44100, "0:02"},
                          {0, 44100, "0:00"},               {1000, 0, "0:00"}};
    for (const Case& c : cases) {
        StructDuration d;
        d.set_samples(c.samples, c.fs);
        EXPECT_EQ(d.to_str(), c.text);
    }
}
