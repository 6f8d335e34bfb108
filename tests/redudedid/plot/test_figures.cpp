// The static figures: panels, titles, texts, lines, axis ranges and labels,
// and their PNG pictures.
#include <gtest/gtest.h>

#include <QImage>
#include <QTimer>

#include <cmath>
#include <vector>

#include "redudedid/plot/colormaps.h"
#include "redudedid/plot/figures.h"
#include "redudedid/plot/qt_plot_backend.h"
#include "redudedid/analysis/plots.h"
#include "tests/support/test_support.h"

using namespace redudedid;
using namespace redudedid::plot;

namespace {

// The low rate keeps the sample arrays small: 3 seconds are 24000 frames. It also puts the top of
// the spectrogram at 4000 Hz.
constexpr int kRate = 8000;

// Builds interleaved samples of a 440 Hz sine. Channel c is scaled by 1 / (c + 1), so with the
// default amplitude the first peaks near 0.5 and the second near 0.25, which keeps the channels
// distinguishable. The slow 0.3 Hz factor moves between 0 and 1, so the level changes over time
// and the statistics have a spread to show.
std::vector<float> tone(double seconds, std::size_t channels, double amp = 0.5) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<float> s(frames * channels);
    for (std::size_t f = 0; f < frames; ++f)
        for (std::size_t c = 0; c < channels; ++c)
            s[f * channels + c] = static_cast<float>(amp / (c + 1) * std::sin(2 * M_PI * 440.0 * f / kRate) *
                                                     (0.5 + 0.5 * std::sin(2 * M_PI * 0.3 * f / kRate)));
    return s;
}

// The texts keep the order of the figure's item list, which is the order in which they were added;
// the histogram test relies on it when it indexes them. The cast gives null for other kinds of
// item, and those are skipped.
QStringList texts_of(const Figure& fig) {
    QStringList out;
    for (int i = 0; i < fig.itemCount(); ++i)
        if (auto* t = qobject_cast<QCPItemText*>(fig.item(i))) out << t->text();
    return out;
}

// Same walk for line items, also in the order of adding. The figure keeps ownership, so the
// pointers must not outlive it.
std::vector<QCPItemLine*> lines_of(const Figure& fig) {
    std::vector<QCPItemLine*> out;
    for (int i = 0; i < fig.itemCount(); ++i)
        if (auto* l = qobject_cast<QCPItemLine*>(fig.item(i))) out.push_back(l);
    return out;
}

class Figures : public ::testing::Test {
protected:
    // Qt needs its application object before a widget is created, so this must run before a test
    // builds a figure. The name x.png only says that the target is a picture file; nothing is
    // saved under it here.
    void SetUp() override { ASSERT_TRUE(ensure_qt_application(PlotTarget{dir / "x.png"})); }
    testsupport::TempDir dir;
};

// Share of pixels in the rows [top, bottom) of the picture that are not white.
double ink(const QImage& img, int top, int bottom) {
    long inked = 0, all = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < img.width(); ++x, ++all)
            if (img.pixelColor(x, y) != QColor(Qt::white)) ++inked;
    // An empty row range gives 0 instead of a division by zero. The cast comes before the
    // division, which would otherwise cut each share below 1 down to 0.
    return all ? static_cast<double>(inked) / all : 0.0;
}

}  // namespace

TEST_F(Figures, RmsHistogramHasItsStatisticsLinesRangesAndTitle) {
    const auto s = tone(3.0, 2);
    const SampleView v(std::span<const float>(s), 2);
    const auto levels = rms_levels(v, kRate);
    ASSERT_TRUE(levels);
    // The empty last field is the title, so the figure falls back to its default, which is
    // compared letter by letter, spelling included.
    RmsHistogramFigure n{*levels, density_histogram(levels->levels_db, 100), std::nullopt};
    auto fig = histogram_figure(n);
    ASSERT_EQ(fig->panels().size(), 1u);
    const Panel& p = fig->panels().front();
    EXPECT_EQ(p.title->text(), "Hystogram of dynamic");
    EXPECT_EQ(p.x()->label(), "RMS dB");
    EXPECT_EQ(p.y()->label(), "Relative frequency");
    EXPECT_EQ(p.x()->range(), QCPRange(-92.0, 0.0));
    // The tallest bar sets the scale for the rest: the axis ends at 1.05 of it, the green line at
    // 1.01, just above the bar, and the dashed line lies at 0.7.
    const double H = *std::max_element(n.hist.heights.begin(), n.hist.heights.end());
    EXPECT_DOUBLE_EQ(p.y()->range().upper, 1.05 * H);
    const QStringList texts = texts_of(*fig);
    ASSERT_EQ(texts.size(), 4);
    // The number of spaces after each label is part of the expected text, so a change of alignment
    // in the figure has to be repeated here.
    EXPECT_EQ(texts[0], QString::asprintf("mean:    %.3f dB", levels->mean));
    EXPECT_EQ(texts[1], QString::asprintf("std dev:  %.3f dB", levels->std_dev));
    EXPECT_EQ(texts[2], QString::asprintf("peak:     %.3f dB", levels->peak));
    EXPECT_EQ(texts[3], QString::asprintf("max rms:  %.3f dB", levels->max_rms));
    const auto lines = lines_of(*fig);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->pen().color(), QColor(Qt::green));
    EXPECT_DOUBLE_EQ(lines[0]->end->coords().y(), 1.01 * H);
    EXPECT_EQ(lines[1]->pen().style(), Qt::DashLine);
    // The dashed line begins one deviation below the mean: with a mean of -20 and a deviation of 3
    // it would start at -23.
    EXPECT_DOUBLE_EQ(lines[1]->start->coords().x(), levels->mean - levels->std_dev);
    EXPECT_DOUBLE_EQ(lines[1]->start->coords().y(), 0.7 * H);

    n.title = "My Song";
    EXPECT_EQ(histogram_figure(n)->panels().front().title->text(), "My Song");
}

TEST_F(Figures, LevelHistogramTitleDefaultsAndHasNoAxisLabels) {
    const auto s = tone(1.0, 1);
    LevelHistogramFigure n{density_histogram(mono_mix(SampleView(std::span<const float>(s), 1)), 100), std::nullopt};
    auto fig = level_histogram_figure(n);
    const Panel& p = fig->panels().front();
    EXPECT_EQ(p.title->text(), "Histogram of levels");
    EXPECT_TRUE(p.x()->label().isEmpty());
    EXPECT_TRUE(p.y()->label().isEmpty());
}

TEST_F(Figures, VivacityPanelsPerChannelWithTextsAndRanges) {
    const auto s = tone(6.5, 2);
    // The length of 6.5 seconds is passed separately from the numbers, and the time axis must end
    // exactly there.
    VivacityFigure n{dynamic_vivacity_numbers(SampleView(std::span<const float>(s), 2), kRate), 6.5};
    auto fig = vivacity_figure(n);
    ASSERT_EQ(fig->panels().size(), 2u);
    for (int c = 0; c < 2; ++c) {
        const Panel& p = fig->panels()[c];
        EXPECT_EQ(p.title->text(), QString("Channel %1").arg(c + 1));
        EXPECT_EQ(p.x()->label(), "Time [min:sec]");
        EXPECT_EQ(p.y()->label(), "Dynamic. [dB]");
        EXPECT_EQ(p.x()->range(), QCPRange(0.0, 6.5));
        // Both panels are scaled by the one maximum in the numbers, so the channels can be
        // compared by eye.
        EXPECT_DOUBLE_EQ(p.y()->range().upper, 1.15 * n.numbers.max_value);
        EXPECT_EQ(p.x()->tickLabelRotation(), 25);
    }
    const QStringList texts = texts_of(*fig);
    // The mean is looked up for the second channel and the deviation for the first, so one text of
    // each panel is covered.
    EXPECT_TRUE(texts.contains(QString::asprintf("mean:     %.3f dB", n.numbers.mean[1])));
    EXPECT_TRUE(texts.contains(QString::asprintf("std dev:  %.3f dB", n.numbers.std_dev[0])));
    EXPECT_EQ(lines_of(*fig).size(), 6u);  // mean and mean ± deviation in each panel
}

TEST_F(Figures, MoreThanTwoChannelsDrawTwoPanelsAndMonoLeavesTheLowerRowEmpty) {
    const auto s6 = tone(2.0, 6);
    VivacityFigure six{dynamic_vivacity_numbers(SampleView(std::span<const float>(s6), 6), kRate), 2.0};
    EXPECT_EQ(vivacity_figure(six)->panels().size(), 2u);

    const auto s1 = tone(2.0, 1);
    auto mono = vivacity_figure({dynamic_vivacity_numbers(SampleView(std::span<const float>(s1), 1), kRate), 2.0});
    ASSERT_EQ(mono->panels().size(), 1u);
    const auto png = dir / "mono.png";
    ASSERT_TRUE(show_figure(*mono, PlotTarget{png}));
    QImage img(QString::fromStdString(png.string()));
    ASSERT_EQ(img.size(), QSize(Figure::kWidth, Figure::kHeight));
    EXPECT_GT(ink(img, 0, img.height() / 2), 0.01);
    // Pixels are checked from 20 rows below the middle to the bottom, and each must be pure white:
    // a single tinted pixel makes the share greater than 0.
    EXPECT_EQ(ink(img, img.height() / 2 + 20, img.height()), 0.0);
}

TEST_F(Figures, AmplitudeDistributionRunsItsAmplitudeAxisDownwards) {
    const auto s = tone(3.0, 2);
    DistributionFigure n{amplitude_distribution(SampleView(std::span<const float>(s), 2), kRate)};
    auto fig = distribution_figure(n);
    ASSERT_EQ(fig->panels().size(), 2u);
    const Panel& p = fig->panels()[1];
    EXPECT_TRUE(p.y()->rangeReversed());
    EXPECT_EQ(p.x()->range(), QCPRange(0.0, static_cast<double>(n.numbers.columns)));
    // Reversing a QCustomPlot axis changes only the drawing direction. The range still runs from
    // the smaller to the larger value, so its lower end is the channel's minimum.
    EXPECT_DOUBLE_EQ(p.y()->range().lower, n.numbers.channels[1].amp_min);
    EXPECT_TRUE(p.title->text().isEmpty());
    const auto png = dir / "dst.png";
    ASSERT_TRUE(show_figure(*fig, PlotTarget{png}));
    QImage img(QString::fromStdString(png.string()));
    // More than half of each picture half must be coloured, which a frame with labels and an empty
    // plot would not reach.
    EXPECT_GT(ink(img, 0, img.height() / 2), 0.5);
    EXPECT_GT(ink(img, img.height() / 2, img.height()), 0.5);
}

TEST_F(Figures, SpectrogramPanelsCoverTheTrackAndHalfTheRate) {
    const auto s = tone(3.0, 2);
    SpectrogramFigure n{spectrogram_numbers(SampleView(std::span<const float>(s), 2), kRate, kSpectrogramRows), kRate,
                        3.0};
    auto fig = spectrogram_figure(n);
    ASSERT_EQ(fig->panels().size(), 2u);
    const Panel& p = fig->panels()[0];
    EXPECT_EQ(p.title->text(), "Channel: 1");
    EXPECT_EQ(p.x()->label(), "Time [sec]");
    EXPECT_EQ(p.y()->label(), "Freq. [Hz]");
    EXPECT_EQ(p.x()->range(), QCPRange(0.0, 3.0));
    EXPECT_EQ(p.y()->range(), QCPRange(0.0, kRate / 2.0));
    const auto png = dir / "spectrogram.png";
    ASSERT_TRUE(show_figure(*fig, PlotTarget{png}));
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
    // A missing folder is not created; the failed save comes back as false and does not throw.
    EXPECT_FALSE(show_figure(*fig, PlotTarget{dir / "missing" / "spectrogram.png"}));
}

TEST_F(Figures, AWindowKeepsTheCallerUntilItIsClosed) {
    const auto s = tone(1.0, 1);
    auto fig = level_histogram_figure(
        {density_histogram(mono_mix(SampleView(std::span<const float>(s), 1)), 100), std::string("Shown")});
    bool was_visible = false;
    // The timer has to be set before show_figure, because that call does not return while the
    // window is open. It fires from the event loop, notes that the window is visible and closes
    // it; without the close the test would hang. The figure is the timer's context, so the
    // callback cannot run after the figure is destroyed.
    QTimer::singleShot(100, fig.get(), [&] {
        was_visible = fig->isVisible();
        fig->close();
    });
    EXPECT_TRUE(show_figure(*fig, PlotTarget{}));
    EXPECT_TRUE(was_visible);
    EXPECT_FALSE(fig->isVisible());
}

TEST(ColourMaps, EndsAndMiddlesOfHotAndGnuplot2) {
    EXPECT_EQ(hot(1.0), QColor(Qt::white));
    // The lower end of this map is a very dark red and need not be black, hence a bound on red
    // instead of an exact colour.
    EXPECT_EQ(hot(0.0).green(), 0);
    EXPECT_LT(hot(0.0).red(), 20);
    EXPECT_EQ(hot(0.5).red(), 255);  // red saturates first, then green
    EXPECT_EQ(hot(0.5).blue(), 0);
    EXPECT_EQ(gnuplot2(0.0), QColor(Qt::black));
    EXPECT_EQ(gnuplot2(1.0), QColor(Qt::white));
    EXPECT_EQ(gnuplot2(0.2).red(), 0);  // blue comes first
    EXPECT_EQ(gnuplot2(0.2).green(), 0);
    // Blue is already full at 0.3, while at 0.2 red and green are both still 0.
    EXPECT_EQ(gnuplot2(0.3).blue(), 255);
}
