// The numbers behind the meter's plots and the waveform view's state, on
// synthesised sample arrays.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <vector>

#include "redudedid/analysis/plot_numbers.h"
#include "redudedid/analysis/plt_track_struct.h"

using namespace redudedid;

namespace {

constexpr int kRate = 44100;

// Interleaved sine of `seconds` on every channel, channel c scaled by amps[c].
std::vector<float> sine(double seconds, std::vector<double> amps, double freq = 1000.0, int rate = kRate) {
    const auto frames = static_cast<std::size_t>(seconds * rate);
    std::vector<float> out(frames * amps.size());
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < amps.size(); ++c)
            out[f * amps.size() + c] = static_cast<float>(amps[c] * std::sin(2.0 * M_PI * freq * f / rate));
    return out;
}

// The view only borrows the samples, so the vector must outlive it. A temporary passed inside a
// call lives until that full expression ends, which is long enough for the uses below.
SampleView view(const std::vector<float>& v, std::size_t channels) {
    return SampleView(std::span<const float>(v), channels);
}

}  // namespace

TEST(DensityHistogram, EdgesDensityAndTheClosedLastBin) {
    const std::vector<double> values = {0.0, 1.0, 1.0, 2.0, 3.0, 4.0};
    const Histogram h = density_histogram(values, 4);
    ASSERT_EQ(h.edges.size(), 5u);
    EXPECT_EQ(h.edges.front(), 0.0);
    EXPECT_EQ(h.edges.back(), 4.0);
    // bins [0,1) [1,2) [2,3) [3,4]: counts 1, 2, 1, 2; width 1, six values
    const double expected[] = {1 / 6.0, 2 / 6.0, 1 / 6.0, 2 / 6.0};
    // A density is count / (number of values × bin width). The value 4.0 lies on the last edge and
    // is counted with 3.0, giving 2 / (6 × 1).
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(h.heights[i], expected[i], 1e-12) << i;

    // Equal values span no range, so the edges are set half a unit to either side: -3 ± 0.5. Ten
    // bins of width 0.1 then still have a total area of 1.
    const Histogram same = density_histogram(std::vector<double>{-3.0, -3.0}, 10);
    EXPECT_DOUBLE_EQ(same.edges.front(), -3.5);
    EXPECT_DOUBLE_EQ(same.edges.back(), -2.5);
    double area = 0.0;
    for (std::size_t i = 0; i < 10; ++i) area += same.heights[i] * (same.edges[i + 1] - same.edges[i]);
    EXPECT_NEAR(area, 1.0, 1e-12);

    EXPECT_TRUE(density_histogram(std::vector<double>{}, 10).heights.empty());
}

TEST(RmsLevels, TooShortTracksGiveNothing) {
    // 0.39 s: two blocks of 8820 frames at 44.1 kHz; 0.4 s: a third, empty block.
    EXPECT_FALSE(rms_levels(view(sine(0.39, {0.5}), 1), kRate));
    // The empty third block counts towards the minimum: 17640 frames are exactly 2 × 8820, and
    // that is already enough for a result.
    EXPECT_TRUE(rms_levels(view(sine(0.4, {0.5}), 1), kRate));
    EXPECT_FALSE(rms_levels(view({}, 2), kRate));
}

TEST(RmsLevels, BlockLevelsAreTheChannelMeanWithAnEmptyLastBlockAtTheFloor) {
    // 1.0 s = exactly five blocks of 8820 frames, plus an empty sixth one.
    const auto s = sine(1.0, {0.5, 0.25});
    const auto r = rms_levels(view(s, 2), kRate);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->levels_db.size(), 6u);
    // The RMS of a sine is its amplitude / √2. The channels are averaged as linear values before
    // the logarithm: (0.3536 + 0.1768) / 2 = 0.2652, or about -11.53 dB.
    const double block_level = 20.0 * std::log10((0.5 + 0.25) / std::sqrt(2.0) / 2.0);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(r->levels_db[i], block_level, 1e-3) << i;
    // The empty block has a finite floor instead of minus infinity, which would make the mean and
    // deviation useless.
    EXPECT_NEAR(r->levels_db[5], -96.329598612473987, 1e-9);
    // The floor block counts like the others and pulls the mean down to (5 × -11.53 - 96.33) / 6,
    // about -25.66 dB.
    const double mean = (5 * block_level + r->levels_db[5]) / 6.0;
    EXPECT_NEAR(r->mean, mean, 1e-3);
    double var = 0.0;
    for (double v : r->levels_db) var += (v - mean) * (v - mean);
    // The variance is divided by all six blocks, not by five, which gives a deviation of about
    // 31.6 dB.
    EXPECT_NEAR(r->std_dev, std::sqrt(var / 6.0), 1e-3);
    EXPECT_NEAR(r->max_rms, block_level, 1e-3);
    // The peak is taken over both channels, so the louder one decides: 0.5 is about -6.02 dB.
    EXPECT_NEAR(r->peak, 20.0 * std::log10(0.5), 1e-4);
}

TEST(MonoMix, AveragesTheChannelsPerFrame) {
    const std::vector<float> s = {1.0f, 0.0f, -0.5f, -0.25f};
    const auto m = mono_mix(view(s, 2));
    ASSERT_EQ(m.size(), 2u);
    // (1.0 + 0.0) / 2 = 0.5 for the first frame and (-0.5 - 0.25) / 2 = -0.375 for the second.
    EXPECT_DOUBLE_EQ(m[0], 0.5);
    EXPECT_DOUBLE_EQ(m[1], -0.375);

    const auto noise = sine(0.5, {0.7, -0.2}, 313.0);
    const Histogram streamed = mono_mix_histogram(view(noise, 2), 37);
    const Histogram copied = density_histogram(mono_mix(view(noise, 2)), 37);
    // Edges and heights are compared without a tolerance, so the streaming version must keep to
    // the same arithmetic as mixing first and binning afterwards.
    EXPECT_EQ(streamed.edges, copied.edges);
    EXPECT_EQ(streamed.heights, copied.heights);
}

TEST(Vivacity, CrestFactorsPerSecondWithSilentBlocksLeftOut) {
    // 3.5 s of a sine on the left, the right silent in its second second.
    auto s = sine(3.5, {0.8, 0.4});
    // Silences the right channel in frames 44100 to 88199, which is block 1 exactly. The left
    // channel keeps its tone there.
    for (std::size_t f = kRate; f < 2 * kRate; ++f) s[f * 2 + 1] = 0.0f;
    const Vivacity v = dynamic_vivacity_numbers(view(s, 2), kRate);
    // The half second at the end forms a fourth block of its own, and `times` holds block starts,
    // so the last one is 3.0.
    ASSERT_EQ(v.times.size(), 4u);
    EXPECT_EQ(v.times[3], 3.0);
    // The peak of a sine is √2 times its RMS whatever its amplitude, so both channels give about
    // 3.01 dB.
    const double crest = 20.0 * std::log10(std::sqrt(2.0));
    for (std::size_t b = 0; b < 4; ++b) EXPECT_NEAR(v.value(b, 0), crest, 0.01) << b;
    // A silent block stores 0 as its value, which is a marker and not a measured crest factor.
    EXPECT_EQ(v.value(1, 1), 0.0);
    EXPECT_NEAR(v.value(2, 1), crest, 0.01);
    // Block 1 is dropped from both channels' statistics.
    EXPECT_NEAR(v.mean[0], crest, 0.01);
    EXPECT_NEAR(v.mean[1], crest, 0.01);
    // Had the 0 of block 1 been counted, the right channel's mean would fall to about 2.26 dB and
    // its deviation rise to about 1.3.
    EXPECT_LT(v.std_dev[1], 0.01);
    EXPECT_NEAR(v.max_value, crest, 0.02);
}

TEST(Vivacity, AnExactLengthKeepsAnEmptyLastBlockAndNonPositivePeaksCountAsSilent) {
    std::vector<float> s(2 * kRate, -0.5f);  // two seconds of negative DC
    const Vivacity v = dynamic_vivacity_numbers(view(s, 1), kRate);
    ASSERT_EQ(v.times.size(), 3u);
    // The peak is the signed maximum, here -0.5, so the two full blocks count as silent although
    // they hold signal. The third block has no frames at all.
    for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(v.value(b, 0), 0.0);
    // With every block left out there is nothing to average, and the mean is NaN rather than 0.
    EXPECT_TRUE(std::isnan(v.mean[0]));
}

TEST(AmplitudeDistribution, ColumnUnitFollowsTheTrackLength) {
    // The expected values fit length / 400 - 0.25 with a lower limit of 0.25: 600 s gives 1.5 -
    // 0.25 = 1.25, while 150 s would give 0.125 and is raised to 0.25.
    EXPECT_EQ(f_utime(150.0), 0.25);
    EXPECT_EQ(f_utime(200.0), 0.25);
    EXPECT_NEAR(f_utime(300.0), 0.5, 1e-12);
    EXPECT_NEAR(f_utime(400.0), 0.75, 1e-12);
    EXPECT_NEAR(f_utime(600.0), 1.25, 1e-12);
}

TEST(AmplitudeDistribution, EveryColumnPeaksAtOne) {
    const auto s = sine(2.1, {0.5, 0.9}, 50.0);
    const AmplitudeDistribution d = amplitude_distribution(view(s, 2), kRate);
    EXPECT_EQ(d.unit, 0.25);
    // 0.25 s × 44100 = 11025 frames per column. The 92610 frames fill eight columns and part of a
    // ninth.
    EXPECT_EQ(d.column_samples, 11025u);
    EXPECT_EQ(d.columns, s.size() / 2 / 11025 + 1);  // 9
    ASSERT_EQ(d.channels.size(), 2u);
    for (const auto& ch : d.channels) {
        // The values lie column by column, 500 amplitude bins each, so bin `a` of column `k` is at
        // k * 500 + a.
        ASSERT_EQ(ch.values.size(), d.columns * 500);
        for (std::size_t k = 0; k < d.columns; ++k) {
            float top = 0.0f;
            for (std::size_t a = 0; a < 500; ++a) top = std::max(top, ch.values[k * 500 + a]);
            // Each column is divided by its own largest count, so the top is exactly 1 and needs
            // no tolerance.
            EXPECT_EQ(top, 1.0f) << k;
        }
    }
    EXPECT_NEAR(d.channels[1].amp_max, 0.9, 1e-3);
    EXPECT_NEAR(d.channels[1].amp_min, -0.9, 1e-3);
    // The last column bin holds the padding zeros, which outnumber every other amplitude.
    const auto& last = d.channels[0].values;
    // Maps amplitude 0 to its bin between the channel's extremes: about 0.5 / 1.0 × 500 = 250. The
    // last column has 4410 real frames and 6615 padding zeros, so this bin wins.
    const std::size_t zero_bin = static_cast<std::size_t>((0.0 - d.channels[0].amp_min) /
                                                          (d.channels[0].amp_max - d.channels[0].amp_min) * 500);
    EXPECT_EQ(last[(d.columns - 1) * 500 + zero_bin], 1.0f);
}

TEST(Spectrogram, SegmentsOfOneSecondFindTheToneAndKeepItsPower) {
    const int rate = 8000;
    const auto s = sine(3.0, {0.5}, 1000.0, rate);
    const Spectrogram sp = spectrogram_numbers(view(s, 1), rate);
    // Segments are one second long and overlap by 128 samples, so each starts 7872 after the one
    // before. Integer division gives 16000 / 7872 = 2, plus the first segment.
    EXPECT_EQ(sp.segments, (3u * rate - rate) / (rate - 128) + 1);  // 3
    EXPECT_EQ(sp.bins, static_cast<std::size_t>(rate / 2 + 1));
    EXPECT_DOUBLE_EQ(sp.bin_hz, 1.0);
    EXPECT_DOUBLE_EQ(sp.times[0], 0.5);
    // Times mark the middle of a segment: 4000 / 8000 = 0.5 s for the first and (4000 + 7872) /
    // 8000 = 1.484 s for the second.
    EXPECT_DOUBLE_EQ(sp.times[1], (rate / 2.0 + rate - 128) / rate);
    const auto& db = sp.db[0];
    const auto row = db.begin();
    const auto top = std::max_element(row, row + sp.bins);
    // Bins are 1 Hz wide and start at 0 Hz, so the bin index equals the frequency of the tone.
    EXPECT_EQ(top - row, 1000);
    // Power per hertz summed over the band equals the windowed mean square, about A²/2.
    double total = 0.0;
    for (std::size_t k = 0; k < sp.bins; ++k) total += std::pow(10.0, db[k] / 10.0) * sp.bin_hz;
    EXPECT_NEAR(total, 0.125, 0.002);

    const Spectrogram merged = spectrogram_numbers(view(s, 1), rate, 100);
    EXPECT_LE(merged.bins, 100u);
    // Fitting 4001 bins into at most 100 takes groups of 41, since groups of 40 would still leave
    // 101. Each merged bin is therefore 41 × 1 Hz wide.
    EXPECT_DOUBLE_EQ(merged.bin_hz, 41.0);
    EXPECT_EQ(merged.segments, sp.segments);

    const auto shortest = sine(0.5, {0.5}, 1000.0, rate);
    // Half a second is less than one segment, yet the track still yields one instead of none.
    EXPECT_EQ(spectrogram_numbers(view(shortest, 1), rate).segments, 1u);
}

TEST(MyTimeFormatter, MinutesSecondsAndMilliseconds) {
    struct Case {
        double utime;
        bool millis;
        double x;
        const char* label;
    };
    const Case cases[] = {
        {1.0, false, 75.25, "01:15"}, {1.0, true, 75.25, "01:15.250"}, {1.0, true, 1.0, "00:01.000"},
        {0.5, false, 150.0, "01:15"}, {1.0, false, 0.0, "00:00"},      {1.0, false, 3725.9, "62:05"},
    };
    // The label shows x × utime seconds: 150 × 0.5 = 75 gives 01:15. Fractions are cut off, not
    // rounded, and minutes run past 59 instead of turning into hours: 3725.9 gives 62:05.
    for (const auto& c : cases) EXPECT_EQ(MyTimeFormatter(c.utime, c.millis)(c.x), c.label) << c.x;
}

class WaveformView : public ::testing::Test {
protected:
    // 20 s of a ramp on the left and its negative on the right, at 1 kHz.
    static constexpr int rate = 1000;
    WaveformView() : samples(2 * 20 * rate) {
        for (int f = 0; f < 20 * rate; ++f) {
            // The ramp gives each frame a value of its own, f / 20000, so an expected extreme
            // tells exactly which frames a block covered.
            samples[2 * f] = static_cast<float>(f) / (20 * rate);
            samples[2 * f + 1] = -samples[2 * f];
        }
    }
    std::vector<float> samples;
};

TEST_F(WaveformView, FirstCallKeepsTheEnvelopeOfTheWholeTrack) {
    PltTrackStruct v = plot_track_classic(view(samples, 2), rate);
    EXPECT_EQ(v.plot_mode, "fill");
    EXPECT_EQ(v.start_time, 0.0);
    EXPECT_EQ(v.end_time, 20.0);
    ASSERT_TRUE(v.mp);
    ASSERT_EQ(v.tb.size(), 1000u);  // 20-sample blocks
    EXPECT_EQ(v.end_block, 1000u);
    // Block 3 covers frames 60 to 79. On the rising left channel the last frame is the maximum and
    // the first the minimum; on the negated right channel the roles swap.
    EXPECT_NEAR((*v.mp)[0][3], 79.0 / 20000, 1e-7);
    EXPECT_NEAR((*v.mn)[0][3], 60.0 / 20000, 1e-7);
    EXPECT_NEAR((*v.mn)[1][3], -79.0 / 20000, 1e-7);
    // A block's time is that of its first frame: 60 / 1000 = 0.06 s.
    EXPECT_NEAR(v.tb[3], 0.06, 1e-12);
}

TEST_F(WaveformView, NarrowSpansShowSamplesAndWideOnesReuseTheEnvelope) {
    PltTrackStruct v = plot_track_classic(view(samples, 2), rate);
    // The address identifies the stored envelope. If it is the same after zooming, the array was
    // reused and not built again.
    const double* stored = (*v.mp)[0].data();
    int redraws = 0;
    v.redraw = [&] { ++redraws; };

    v.on_select(4.0, 7.0);
    EXPECT_EQ(v.plot_mode, "curve");
    // Three seconds are few enough to draw sample by sample: 4.0 s × 1000 Hz is the first sample
    // and 3000 follow from there.
    EXPECT_EQ(v.first_sample, 4000u);
    EXPECT_EQ(v.sz_section, 3000u);
    ASSERT_EQ(v.t.size(), 3000u);
    EXPECT_DOUBLE_EQ(v.t.front(), 4.0);

    v.on_right_press();  // centre 5.5, width 6
    EXPECT_EQ(v.plot_mode, "fill");
    EXPECT_DOUBLE_EQ(v.start_time, 2.5);
    EXPECT_DOUBLE_EQ(v.end_time, 8.5);
    // The envelope is only indexed for the new window: with blocks of 0.02 s, 2.5 / 0.02 = 125 and
    // 8.5 / 0.02 = 425.
    EXPECT_EQ(v.start_block, 125u);
    EXPECT_EQ(v.end_block, 425u);
    EXPECT_EQ((*v.mp)[0].data(), stored);  // not recomputed
    EXPECT_EQ(redraws, 2);
}

TEST_F(WaveformView, EdgeCasesOfTheControls) {
    PltTrackStruct v = plot_track_classic(view(samples, 2), rate);
    int redraws = 0;
    v.redraw = [&] { ++redraws; };

    v.on_right_press();  // zoom out from the whole track shows it again
    EXPECT_EQ(v.start_time, 0.0);
    EXPECT_EQ(v.end_time, 20.0);

    v.on_select(3.0, 3.0);  // zero width: nothing
    EXPECT_EQ(v.end_time, 20.0);
    // The one redraw comes from the right press; an empty selection returns without drawing.
    EXPECT_EQ(redraws, 1);

    v.on_select(0.0, 10.0);
    v.on_wheel(-1);  // towards earlier times at the start: unchanged
    EXPECT_EQ(v.start_time, 0.0);
    EXPECT_EQ(v.end_time, 10.0);
    v.on_wheel(2);  // 2 × 5 % of 10 s later
    EXPECT_DOUBLE_EQ(v.start_time, 1.0);
    EXPECT_DOUBLE_EQ(v.end_time, 11.0);
    v.on_select(12.0, 20.0);
    // The window 12 to 20 s is 8 s wide, so a notch would move it by 0.4 s to an end of 20.4 s.
    // The move is dropped whole, not shortened to fit.
    v.on_wheel(1);  // would end after the track: unchanged
    EXPECT_DOUBLE_EQ(v.end_time, 20.0);
    // Five more calls since the last count, each with one redraw. The two wheel moves that changed
    // nothing are among them.
    EXPECT_EQ(redraws, 6);

    v.prepare(-3.0, 99.0);  // clamped
    EXPECT_EQ(v.start_time, 0.0);
    EXPECT_EQ(v.end_time, 20.0);
}

TEST_F(WaveformView, MillisecondsOnlyBelowOneAndAHalfSeconds) {
    PltTrackStruct v = plot_track_classic(view(samples, 2), rate);
    v.prepare(1.0, 2.0);
    EXPECT_TRUE(v.labels_with_millis());
    v.prepare(1.0, 3.0);
    EXPECT_FALSE(v.labels_with_millis());
}

TEST(WaveformViewShort, ATrackOfFiveSecondsOrLessIsDrawnFromItsSamples) {
    const auto s = sine(5.0, {0.5});
    PltTrackStruct v = plot_track_classic(view(s, 1), kRate);
    EXPECT_EQ(v.plot_mode, "curve");
    // Exactly five seconds still counts as short, and for such a track no envelope is stored, so
    // code using `mp` has to check it first.
    EXPECT_FALSE(v.mp);
    EXPECT_EQ(v.sz_section, s.size());
    // Doubling the window is limited to the track itself, so it stays at five seconds and never
    // needs the envelope that is absent here.
    v.on_right_press();
    EXPECT_EQ(v.plot_mode, "curve");
}
