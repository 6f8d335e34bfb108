// The interactive waveform view driven by mouse events: a drag selects a span,
// the right button zooms out, the wheel scrolls.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWheelEvent>

#include <cmath>
#include <vector>

#include "redudedid/plot/qt_plot_backend.h"
#include "redudedid/plot/track_view.h"
#include "tests/support/test_support.h"

using namespace redudedid;
using namespace redudedid::plot;

namespace {

constexpr int kRate = 4000;
constexpr double kSeconds = 30.0;

class TrackViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ensure_qt_application(PlotTarget{dir / "x.png"}));
        const auto frames = static_cast<std::size_t>(kSeconds * kRate);
        samples.resize(frames * 2);
        for (std::size_t f = 0; f < frames; ++f) {
            samples[2 * f] = static_cast<float>(0.8 * std::sin(2 * M_PI * 50.0 * f / kRate));
            samples[2 * f + 1] = static_cast<float>(0.3 * std::sin(2 * M_PI * 70.0 * f / kRate));
        }
        state = std::make_unique<PltTrackStruct>(
            plot_track_classic(SampleView(std::span<const float>(samples), 2), kRate));
        view = std::make_unique<TrackView>(*state);
        view->resize(Figure::kWidth, Figure::kHeight);
        view->plot();
    }

    // Pixel of time `t` in the first panel, vertically in its middle.
    QPoint at(double t) const {
        const Panel& p = view->panels().front();
        return QPoint(static_cast<int>(std::lround(p.x()->coordToPixel(t))), p.rect->center().y());
    }

    void drag(double from, double to) {
        QTest::mousePress(view.get(), Qt::LeftButton, {}, at(from));
        QTest::mouseMove(view.get(), at((from + to) / 2));
        QTest::mouseRelease(view.get(), Qt::LeftButton, {}, at(to));
    }

    void wheel(int notches) { wheel_angle(120 * notches); }

    // One wheel event turning by `eighths` eighths of a degree (120 per notch).
    void wheel_angle(int eighths) {
        const QPoint pos = at((state->start_time + state->end_time) / 2);
        QWheelEvent e(pos, view->mapToGlobal(pos), QPoint(), QPoint(0, eighths), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
        QApplication::sendEvent(view.get(), &e);
    }

    testsupport::TempDir dir;
    std::vector<float> samples;
    std::unique_ptr<PltTrackStruct> state;
    std::unique_ptr<TrackView> view;
};

int graph_points(const TrackView& v) {
    int n = 0;
    for (int i = 0; i < v.graphCount(); ++i) n += v.graph(i)->dataCount();
    return n;
}

}  // namespace

TEST_F(TrackViewTest, StartsWithTheEnvelopeOfTheWholeTrack) {
    ASSERT_EQ(view->panels().size(), 2u);
    EXPECT_EQ(view->graphCount(), 4);  // maxima and minima in each panel
    EXPECT_EQ(view->graph(0)->channelFillGraph(), view->graph(1));
    EXPECT_EQ(view->panels()[1].title->text(), "Channel 2");
    EXPECT_EQ(view->panels()[0].x()->label(), "Time [min:sec]");
    EXPECT_EQ(view->panels()[0].y()->label(), "Amplitude");
    EXPECT_EQ(view->panels()[0].y()->range(), QCPRange(-1.0, 1.0));
    EXPECT_EQ(view->panels()[0].x()->range(), QCPRange(0.0, kSeconds));
    EXPECT_EQ(graph_points(*view), 4 * 1500);
}

TEST_F(TrackViewTest, DraggingANarrowSpanShowsTheSamplesAndZoomingOutTheEnvelope) {
    drag(10.0, 13.0);
    EXPECT_EQ(state->plot_mode, "curve");
    EXPECT_NEAR(state->start_time, 10.0, 0.1);
    EXPECT_NEAR(state->end_time, 13.0, 0.1);
    EXPECT_EQ(view->graphCount(), 2);
    EXPECT_EQ(view->graph(0)->dataCount(), static_cast<int>(state->sz_section));
    EXPECT_NEAR(view->panels()[0].x()->range().lower, state->start_time, 1e-9);

    const double* envelope = (*state->mp)[0].data();
    QTest::mouseClick(view.get(), Qt::RightButton, {}, at(11.0));
    EXPECT_EQ(state->plot_mode, "fill");
    EXPECT_NEAR(state->end_time - state->start_time, 2 * 3.0, 0.2);
    EXPECT_EQ((*state->mp)[0].data(), envelope);
    EXPECT_EQ(view->graphCount(), 4);
}

TEST_F(TrackViewTest, EdgeCasesOfTheMouseControls) {
    QTest::mouseClick(view.get(), Qt::RightButton, {}, at(5.0));  // zoom out of the whole track
    EXPECT_EQ(state->start_time, 0.0);
    EXPECT_EQ(state->end_time, kSeconds);

    drag(8.0, 8.0);  // a click without movement selects nothing
    EXPECT_EQ(state->end_time, kSeconds);

    drag(0.0, 10.0);
    const double start = state->start_time, end = state->end_time;
    wheel(-1);  // earlier than the start: unchanged
    EXPECT_EQ(state->start_time, start);
    wheel(1);
    EXPECT_NEAR(state->start_time, start + 0.05 * (end - start), 1e-9);
    EXPECT_NEAR(view->panels()[0].x()->range().upper, state->end_time, 1e-9);
}

TEST_F(TrackViewTest, ShortWindowsLabelTicksWithMilliseconds) {
    drag(2.0, 3.0);
    const auto png = dir / "short.png";
    ASSERT_TRUE(show_figure(*view, PlotTarget{png}));
    const auto ticker = view->panels()[0].x()->ticker();
    QVector<double> ticks;
    QVector<QString> labels;
    ticker->generate(view->panels()[0].x()->range(), QLocale(), 'g', 6, ticks, nullptr, &labels);
    ASSERT_FALSE(labels.isEmpty());
    EXPECT_EQ(labels.front().size(), 9) << labels.front().toStdString();  // mm:ss.mmm
    EXPECT_FALSE(QImage(QString::fromStdString(png.string())).isNull());
}

TEST_F(TrackViewTest, TheWheelMovesFivePercentPerNotchTurned) {
    // Each case starts from the window 5..15 s and sends its wheel events in turn.
    struct Case {
        std::vector<int> eighths;
        double start;  // start of the window after the events
    };
    const Case cases[] = {
        {{120}, 5.5},         // one notch later
        {{-120}, 4.5},        // one notch earlier
        {{240}, 6.0},         // two notches in one event
        {{-360}, 3.5},        // three notches earlier in one event
        {{60}, 5.0},          // half a notch (a fine-grained wheel) moves nothing yet
        {{60, 60}, 5.5},      // two halves make one notch
        {{40, 40, 40, 40}, 5.5},
        {{60, -60, 60}, 5.0}, // turning back cancels the half notch
    };
    for (const Case& c : cases) {
        view.reset();  // a fresh view carries no part of a notch over
        view = std::make_unique<TrackView>(*state);
        view->resize(Figure::kWidth, Figure::kHeight);
        state->prepare(5.0, 15.0);
        view->plot();
        for (int e : c.eighths) wheel_angle(e);
        EXPECT_NEAR(state->start_time, c.start, 1e-9) << ::testing::PrintToString(c.eighths);
        EXPECT_NEAR(state->end_time - state->start_time, 10.0, 1e-9);
    }
}
