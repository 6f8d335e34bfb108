// The result widgets: DR badge, loudness figures, drop zone, cover and
// picture views.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QDragEnterEvent>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/drop_zone.h"
#include "pellora/pictures/image_display.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/window_fakes.h"

using namespace pellora;

namespace {

// An empty `dr` makes a pressing without a DR value, which the widgets must skip just like "?".
lookup::PressingEntry entry_with_dr(std::optional<std::string> dr) {
    lookup::PressingEntry e;
    e.dr = std::move(dr);
    return e;
}

// Looks for the colour in the text of the widget's own style sheet, so it works on widgets that
// were never shown. It does not tell which property the colour is used for.
bool styled(const QWidget* w, const char* colour) { return w->styleSheet().contains(QString::fromUtf8(colour)); }

QByteArray png_bytes(int w, int h) { return QByteArray::fromStdString(pellora_test::png(w, h, Qt::darkCyan)); }

class Widgets : public ::testing::Test {
protected:
    // A QWidget cannot be built before the application object exists, so `qt_app()` has to run
    // ahead of each test body.
    void SetUp() override { pellora_test::qt_app(); }
};

}  // namespace

TEST_F(Widgets, DrBadgeWithDeviation) {
    DRBadge badge;
    // Only 10 and 9 count, so the mean is 9.5 and the difference 2.5, shown as +2; 12 itself lies
    // in the accent band.
    badge.set_dr(std::string("12"), {entry_with_dr("10"), entry_with_dr("?"), entry_with_dr("9"), entry_with_dr({})});
    EXPECT_EQ(badge.value_label()->text(), "DR 12");
    EXPECT_TRUE(styled(badge.value_label(), ACCENT));
    EXPECT_TRUE(styled(badge.caption_label(), ACCENT));
    // `isHidden` reports the label's own state. `isVisible` would be false for any label here,
    // because the badge itself is never shown.
    EXPECT_FALSE(badge.deviation_label()->isHidden());
    EXPECT_TRUE(badge.deviation_label()->text().contains(QStringLiteral("▲ +2")));
    EXPECT_TRUE(badge.deviation_label()->text().contains(QStringLiteral("  vs media DR10")));

    // The same badge is filled again, so the deviation of the previous call has to disappear: 11 -
    // 12.5 = -1.5 is too small to show.
    badge.set_dr(std::string("11"), {entry_with_dr("12"), entry_with_dr("13")});
    EXPECT_TRUE(badge.deviation_label()->isHidden());

    badge.set_dr(std::string("8"), {entry_with_dr("11"), entry_with_dr("12")});
    EXPECT_TRUE(badge.deviation_label()->text().contains(QStringLiteral("▼ -4")));
    EXPECT_TRUE(badge.deviation_label()->text().contains(QStringLiteral("  vs media DR12")));
    EXPECT_TRUE(styled(badge.value_label(), YELLOW));
}

TEST_F(Widgets, DrBadgeEmptyOrNa) {
    DRBadge badge;
    for (std::optional<std::string> dr : {std::optional<std::string>("NA"), std::optional<std::string>(""),
                                          std::optional<std::string>()}) {
        // A full value first, so that the next call has something to clear; a new badge would not
        // show whether old text and colours are removed.
        badge.set_dr(std::string("15"), {entry_with_dr("9")});
        badge.set_dr(dr, {entry_with_dr("9")});
        EXPECT_EQ(badge.value_label()->text(), QStringLiteral("—"));
        EXPECT_TRUE(styled(badge.value_label(), MUTED));
        EXPECT_TRUE(styled(badge.caption_label(), MUTED));
        EXPECT_TRUE(badge.deviation_label()->isHidden());
    }
}

TEST_F(Widgets, LoudnessSignsAndColours) {
    LoudnessPanel panel;
    // The arguments are peak, RMS, LUFS and true peak. -14.25 is a true tie and goes to -14.2;
    // -0.04 keeps its minus sign and is red, being above -1.0. RMS and LUFS have the accent colour
    // here, not one of the peak bands.
    panel.set_data(0.0, -14.25, -9.04, -0.04);
    EXPECT_EQ(panel.peak()->value_label()->text(), "+0.0");
    EXPECT_TRUE(styled(panel.peak()->value_label(), RED));
    EXPECT_EQ(panel.rms()->value_label()->text(), "-14.2");
    EXPECT_TRUE(styled(panel.rms()->value_label(), ACCENT));
    EXPECT_EQ(panel.lufs()->value_label()->text(), "-9.0");
    EXPECT_TRUE(styled(panel.lufs()->value_label(), ACCENT));
    EXPECT_EQ(panel.tpeak()->value_label()->text(), "-0.0");
    EXPECT_TRUE(styled(panel.tpeak()->value_label(), RED));

    // Both peaks sit on a band edge: -1.0 is yellow and -3.0 green. The missing values must
    // replace the figures of the call before with a muted dash.
    panel.set_data(-1.0, std::nullopt, std::nullopt, -3.0);
    EXPECT_EQ(panel.peak()->value_label()->text(), "-1.0");
    EXPECT_TRUE(styled(panel.peak()->value_label(), YELLOW));
    EXPECT_EQ(panel.rms()->value_label()->text(), QStringLiteral("—"));
    EXPECT_TRUE(styled(panel.rms()->value_label(), MUTED));
    EXPECT_TRUE(styled(panel.tpeak()->value_label(), GREEN));

    panel.reset();
    for (auto* badge : {panel.peak(), panel.rms(), panel.lufs(), panel.tpeak()})
        EXPECT_EQ(badge->value_label()->text(), QStringLiteral("—"));
    EXPECT_EQ(panel.peak()->caption_label()->text(), "Peak dBFS");
    EXPECT_EQ(panel.tpeak()->caption_label()->text(), "True Peak");
}

TEST_F(Widgets, DropZoneAcceptsOnlyFirstFlacOrDsf) {
    struct Case { std::vector<const char*> files; bool accepted; };
    // Only the first file decides: a WAV before a FLAC is refused, the other way round is
    // accepted. The extension is matched in any case, and a file merely named "flac" has none.
    const Case cases[] = {
        {{"/m/a.FLAC"}, true},     {{"/m/a.dsf"}, true},   {{"/m/a.wav"}, false},
        {{"/m/a.wav", "/m/b.flac"}, false}, {{"/m/b.flac", "/m/a.wav"}, true}, {{}, false},
        {{"/m/flac"}, false},
    };
    for (const auto& c : cases) {
        DropZone zone;
        QMimeData data;
        QList<QUrl> urls;
        for (const char* f : c.files) urls << QUrl::fromLocalFile(QString::fromUtf8(f));
        // Without files the drag still carries text, so the zone has to look for file addresses
        // and not just for any content.
        if (!urls.isEmpty()) data.setUrls(urls);
        else data.setText("just text");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Starts as refused, so that an accepted event afterwards is the zone's own doing.
        enter.setAccepted(false);
        QApplication::sendEvent(&zone, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << (c.files.empty() ? "no urls" : c.files[0]);
        // The highlight appears only for a drag that would be taken; a refused one leaves the zone
        // as it was.
        EXPECT_EQ(styled(&zone, ACCENT), c.accepted);

        QSignalSpy spy(&zone, &DropZone::file_dropped);
        QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&zone, &drop);
        // The highlight has to go with the drop, since no leave event follows to remove it.
        EXPECT_FALSE(styled(&zone, ACCENT));
        // Must stop the test on a mismatch, because the next check reads the first recorded
        // signal.
        ASSERT_EQ(spy.count(), c.accepted ? 1 : 0);
        if (c.accepted) {
            EXPECT_EQ(spy.at(0).at(0).toString(), QString::fromUtf8(c.files[0]));
        }
    }
}

TEST_F(Widgets, DropZoneLeaveRestoresAndClickEmitsEmpty) {
    DropZone zone;
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile("/m/a.flac")});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&zone, &enter);
    EXPECT_TRUE(styled(&zone, ACCENT));
    QDragLeaveEvent leave;
    QApplication::sendEvent(&zone, &leave);
    EXPECT_FALSE(styled(&zone, ACCENT));

    QSignalSpy spy(&zone, &DropZone::file_dropped);
    // An empty path is how the zone asks for a file to be chosen. The right button does this too,
    // so the zone does not react to the left one alone.
    QTest::mouseClick(&zone, Qt::RightButton);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_TRUE(spy.at(0).at(0).toString().isEmpty());
    EXPECT_EQ(zone.text(), QStringLiteral("Arrastra un FLAC o DSF aquí\no haz clic para abrir"));
}

TEST_F(Widgets, CoverFallsBackToNoteSign) {
    CoverLabel cover;
    EXPECT_EQ(cover.text(), QStringLiteral("♪"));
    cover.set_cover(png_bytes(400, 200));
    EXPECT_TRUE(cover.showing_picture());
    EXPECT_TRUE(cover.text().isEmpty());
    // The picture is fitted into the width of 220 with its proportions kept: 400 by 200 times 0.55
    // is 220 by 110.
    EXPECT_EQ(cover.pixmap().size(), QSize(220, 110));
    // The first entry replaces a picture already shown; the later ones start from the note sign.
    // The last is a real PNG cut after 30 bytes, inside its header chunk, so a correct signature
    // alone must not count as a picture.
    for (const QByteArray& bad : {QByteArray("not a picture at all"), QByteArray(),
                                  png_bytes(10, 10).left(30)}) {
        cover.set_cover(bad);
        EXPECT_FALSE(cover.showing_picture());
        EXPECT_EQ(cover.text(), QStringLiteral("♪"));
    }
}

TEST_F(Widgets, ImageDisplayScalesToWidthWithAMinimum) {
    ImageDisplay view(QStringLiteral("Arrastra un archivo para ver la forma de onda"));
    view.resize(150, 100);
    view.set_image(png_bytes(800, 120));
    ASSERT_TRUE(view.has_picture());
    // The room inside is 150 - 4 = 146, below the minimum of 200, so the picture is drawn 200
    // wide. Its height is 120 * 200 / 800 = 30, and the widget adds 4 to that.
    EXPECT_EQ(view.pixmap().width(), 200);
    EXPECT_EQ(view.pixmap().height(), 30);
    EXPECT_EQ(view.height(), 34);

    // Qt holds back resize events while a widget is hidden, so it must be shown for the new width
    // to reach the picture.
    view.show();
    view.resize(404, view.height());
    QCoreApplication::processEvents();
    EXPECT_EQ(view.pixmap().width(), 400);
    // 404 - 4 leaves 400 for the picture, which makes it 60 high, and 4 more give 64. The limit
    // has to follow the width, or the wider picture would be cut off.
    EXPECT_EQ(view.maximumHeight(), 64);

    // Bytes that cannot be decoded drop the old picture and bring back the text given to the
    // constructor.
    view.set_image(QByteArray("garbage"));
    EXPECT_FALSE(view.has_picture());
    EXPECT_EQ(view.text(), QStringLiteral("Arrastra un archivo para ver la forma de onda"));
}

TEST_F(Widgets, ComparisonsPanelHiddenWhenEmpty) {
    DRComparisons panel;
    EXPECT_TRUE(panel.isHidden());
    CurrentPressing current;
    current.dr = "NA";
    // A current pressing is enough to show the panel without any others, even when its DR is not a
    // number; the text is put after "DR" as it stands.
    panel.set_data({}, current);
    EXPECT_FALSE(panel.isHidden());
    EXPECT_TRUE(panel.list_label()->text().contains("DRNA"));
    panel.set_data({}, std::nullopt);
    EXPECT_TRUE(panel.isHidden());
}

// "calculando…" is small and quiet; the value that follows has the badge's
// own big bold figure again.
TEST_F(Widgets, PendingLooksGiveWayToValues) {
    const QString pending = QString::fromUtf8(PENDING_TEXT);
    DRBadge badge;
    badge.show();
    badge.set_pending();
    // Polishing applies the style sheet to the label's font. Without it `font()` could still
    // report the look from before the change, here and in the checks below.
    badge.value_label()->ensurePolished();
    EXPECT_EQ(badge.value_label()->text(), pending);
    EXPECT_FALSE(badge.value_label()->font().bold());
    badge.set_dr(std::string("12"));
    badge.value_label()->ensurePolished();
    EXPECT_EQ(badge.value_label()->text(), "DR 12");
    EXPECT_EQ(badge.value_label()->font().pointSize(), 36);
    EXPECT_TRUE(badge.value_label()->font().bold());

    LoudnessPanel panel;
    panel.show();
    panel.set_pending();
    panel.lufs()->value_label()->ensurePolished();
    EXPECT_EQ(panel.lufs()->value_label()->text(), pending);
    EXPECT_FALSE(panel.lufs()->value_label()->font().bold());
    // The true peak is left out on purpose of the check: its dash is a final value, so it too must
    // lose the pending look and return to 18 point bold.
    panel.set_data(-0.5, -14.0, -11.0, std::nullopt);
    // 6.05 is stored as slightly less than that, so it is no tie and gives 6.0. The range has no
    // sign and goes into the LUFS caption.
    panel.set_lra(6.05);
    for (LoudnessBadge* b : {panel.peak(), panel.lufs(), panel.tpeak()}) {
        b->value_label()->ensurePolished();
        EXPECT_EQ(b->value_label()->font().pointSize(), 18);
        EXPECT_TRUE(b->value_label()->font().bold());
    }
    EXPECT_EQ(panel.tpeak()->value_label()->text(), QStringLiteral("—"));
    EXPECT_EQ(panel.lufs()->caption_label()->text(), QStringLiteral("LUFS · LRA 6.0 LU"));
    // The caption must drop the range as well, or the next file would start with that of the
    // previous one.
    panel.reset();
    EXPECT_EQ(panel.lufs()->caption_label()->text(), QStringLiteral("LUFS"));

    ImageDisplay view(QStringLiteral("Arrastra un archivo"));
    view.set_pending();
    EXPECT_EQ(view.text(), pending);
    // Empty bytes mean that there is no picture: they end the waiting state, and further down they
    // also remove a picture already shown.
    view.set_image(QByteArray());
    EXPECT_EQ(view.text(), QStringLiteral("Arrastra un archivo"));
    view.set_pending();
    view.set_image(png_bytes(300, 50));
    EXPECT_TRUE(view.has_picture());
    view.set_image(QByteArray());
    EXPECT_EQ(view.text(), QStringLiteral("Arrastra un archivo"));

    DRComparisons comparisons;
    // While waiting, the panel shows only its header, which carries the pending text. Empty data
    // then hides the whole panel, so the waiting state does not linger.
    comparisons.set_pending();
    EXPECT_FALSE(comparisons.isHidden());
    EXPECT_TRUE(comparisons.list_label()->isHidden());
    EXPECT_TRUE(comparisons.header_label()->text().contains(pending));
    comparisons.set_data({}, std::nullopt);
    EXPECT_TRUE(comparisons.isHidden());
}
