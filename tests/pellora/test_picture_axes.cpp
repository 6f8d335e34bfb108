// Where the pipeline's spectrogram and waveform put frequency and time, the
// labels of the axes and the cut-off worth marking.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "lookup/measuring/images.h"
#include "pellora/pictures/picture_axes.h"

using namespace pellora;

namespace {

// A sine of `hz` at the spectrogram's rate.
std::vector<float> sine(double hz, double seconds, double amplitude = 0.5) {
    std::vector<float> out(static_cast<size_t>(seconds * kSpectrogramRate));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kSpectrogramRate));
    return out;
}

// The row of the brightest pixel (sum of RGB, magma grows brighter) in a column.
int brightest_row(const lookup::Image& image, int column) {
    int best = 0, best_sum = -1;
    for (int r = 0; r < image.height; ++r) {
        const auto* px = image.pixels.data() + (static_cast<size_t>(r) * image.width + column) * image.channels;
        const int sum = px[0] + px[1] + px[2];
        if (sum > best_sum) best_sum = sum, best = r;
    }
    return best;
}

}  // namespace

TEST(PictureAxes, SpectrogramRowsAndFrequencies) {
    EXPECT_NEAR(spectrogram_row_hz(0, 200), 2047 * 44100.0 / 4096, 1e-6);
    EXPECT_NEAR(spectrogram_row_hz(199, 200), 0.0, 1e-6);
    for (double hz : {0.0, 1000.0, 5000.0, 11025.0, 16000.0, 22000.0})
        EXPECT_NEAR(spectrogram_row_hz(spectrogram_hz_row(hz, 200), 200), hz, 1e-6) << hz;
    // Half of the kept bins lies half-way down (1023.5 of 2047 rows of bins).
    EXPECT_NEAR(spectrogram_hz_row(1023.5 * kSpectrogramBinHz, 201), 100.0, 1e-9);
}

// The real renderer puts a tone on the row the mapping names for it.
TEST(PictureAxes, ToneLandsOnTheRowOfItsFrequency) {
    for (double hz : {1000.0, 5000.0, 12000.0, 19000.0}) {
        const auto samples = sine(hz, 2.0);
        const lookup::Image image = lookup::render_spectrogram(samples, 800, 200).image;
        ASSERT_EQ(image.height, 200);
        const int row = brightest_row(image, 400);
        // One row of a 200-row picture spans about 110 Hz.
        EXPECT_NEAR(spectrogram_row_hz(row, 200), hz, 111) << hz << " Hz at row " << row;
        EXPECT_NEAR(spectrogram_hz_row(hz, 200), row, 1.0) << hz;
    }
}

TEST(PictureAxes, TimeOfColumns) {
    // 60 s at 44.1 kHz: 1290 segments, centres from 2048 to 2048 × 1290 samples.
    auto axis = spectrogram_time(60.0, 800);
    ASSERT_TRUE(axis);
    EXPECT_NEAR(axis->at(0), 2048 / 44100.0, 1e-9);
    EXPECT_NEAR(axis->at(799), 2048.0 * 1290 / 44100, 1e-6);
    EXPECT_NEAR(axis->column(axis->at(321.5)), 321.5, 1e-9);
    // A picture of a file shorter than three segments does not spread over time.
    EXPECT_FALSE(spectrogram_time(0.1, 800));
    EXPECT_FALSE(spectrogram_time(0.0, 800));

    // 3 minutes at 8000 Hz: 800 columns of 1800 samples.
    auto wave = waveform_time(180.0, 800);
    ASSERT_TRUE(wave);
    EXPECT_DOUBLE_EQ(wave->at(0), 0.0);
    EXPECT_NEAR(wave->at(800), 180.0, 1e-9);
    EXPECT_NEAR(wave->per_column_s, 1800 / 8000.0, 1e-12);
    EXPECT_FALSE(waveform_time(0.05, 800));  // fewer samples than columns: no picture
}

TEST(PictureAxes, Ticks) {
    const auto khz = frequency_ticks_hz(kSpectrogramTopHz, 160, 16);
    EXPECT_EQ(khz, (std::vector<double>{0, 5000, 10000, 15000, 20000}));
    EXPECT_EQ(frequency_ticks_hz(kSpectrogramTopHz, 300, 16).size(), 12u);  // every 2 kHz
    EXPECT_EQ(frequency_ticks_hz(kSpectrogramTopHz, 800, 16).size(), 23u);  // every 1 kHz

    const auto minutes = time_ticks_s(0, 180, 700, 56);
    ASSERT_GE(minutes.size(), 2u);
    EXPECT_EQ(minutes[1] - minutes[0], 15.0);
    EXPECT_EQ(minutes.back(), 180.0);
    const auto short_file = time_ticks_s(0.05, 1.95, 700, 56);
    ASSERT_GE(short_file.size(), 2u);
    EXPECT_LT(short_file[1] - short_file[0], 1.0);
    EXPECT_GE(short_file.front(), 0.05);
    EXPECT_TRUE(time_ticks_s(5, 5, 700, 56).empty());
}

TEST(PictureAxes, LegendLevels) {
    struct Case {
        double low, high, span_px;
        std::vector<double> levels;
    };
    const Case cases[] = {
        {-100, -36.7, 160, {-36.7, -70, -100}},  // the middle rounded to 10 dB
        {-160, -100, 160, {-100, -130, -160}},   // silence: 60 dB under the floor
        {-95.2, -84.9, 160, {-84.9, -90, -95.2}},
        {-95.2, -84.9, 30, {-84.9, -95.2}},      // no room between the ends' labels
        {-104, -86, 60, {-86, -104}},            // the round level (-100) too close to the bottom
    };
    for (const Case& c : cases) {
        EXPECT_EQ(legend_levels_db(c.low, c.high, c.span_px, 20), c.levels) << c.low << " " << c.high;
        EXPECT_DOUBLE_EQ(legend_level_px(c.high, c.low, c.high, c.span_px), 0);
        EXPECT_DOUBLE_EQ(legend_level_px(c.low, c.low, c.high, c.span_px), c.span_px);
    }
    EXPECT_DOUBLE_EQ(legend_level_px(-70, -100, -40, 120), 60);
}

TEST(PictureAxes, Texts) {
    struct Case {
        double seconds;
        bool tenths;
        const char* text;
    };
    for (const Case& c : {Case{0, false, "0:00"}, Case{65, false, "1:05"}, Case{599.6, false, "10:00"},
                          Case{3909, false, "1:05:09"}, Case{2.5, true, "0:02.5"}, Case{61.04, true, "1:01.0"}})
        EXPECT_EQ(clock_text(c.seconds, c.tenths), c.text) << c.seconds;
    EXPECT_EQ(approx_khz_text(16000), "≈ 16 kHz");
    EXPECT_EQ(approx_khz_text(17500), "≈ 17.5 kHz");
    EXPECT_EQ(approx_khz_text(22050), "≈ 22.1 kHz");
    EXPECT_EQ(approx_khz_text(19960), "≈ 20 kHz");
}

TEST(PictureAxes, CutOffWorthMarking) {
    auto provenance = [](int bandwidth, std::optional<int> lossy, std::optional<int> upsampled) {
        lookup::Provenance p;
        p.bandwidth_hz = bandwidth;
        p.lossy_cutoff_hz = lossy;
        p.upsampled_from_hz = upsampled;
        return std::optional<lookup::Provenance>(p);
    };
    struct Case {
        const char* what;
        std::optional<lookup::Provenance> provenance;
        std::optional<long long> rate;
        std::optional<int> marked;
    };
    const Case cases[] = {
        {"no provenance", std::nullopt, 44100, std::nullopt},
        {"lossy cut", provenance(16000, 16000, std::nullopt), 44100, 16000},
        {"lossy cut in a 96 kHz file", provenance(19500, 19500, std::nullopt), 96000, 19500},
        {"full CD band", provenance(21800, std::nullopt, std::nullopt), 44100, std::nullopt},
        {"upsampled", provenance(22000, std::nullopt, 44100), 96000, 22000},
        {"genuine hi-res", provenance(44000, std::nullopt, std::nullopt), 96000, std::nullopt},
        {"early roll-off", provenance(15000, std::nullopt, std::nullopt), 44100, 15000},
        {"silence", provenance(0, std::nullopt, std::nullopt), 44100, std::nullopt},
        {"DSD from PCM", provenance(22000, std::nullopt, 44100), std::nullopt, 22000},
        {"DSD", provenance(40000, std::nullopt, std::nullopt), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(marked_cutoff_hz(c.provenance, c.rate), c.marked) << c.what;
}
