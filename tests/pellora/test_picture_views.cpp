// The spectrogram and waveform views: axes drawn around the pipeline's
// pictures at the right places, the marked cut-off, and the sizes the
// picture tabs rely on. With PELLORA_GRAB_DIR set, the views are also saved
// there as PNG files, to look at.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <random>

#include "lookup/measuring/images.h"
#include "pellora/pictures/picture_axes.h"
#include "pellora/pictures/picture_views.h"
#include "tests/pellora/qt_app.h"

using namespace pellora;

namespace {

// A tone of `hz` over soft white noise that a steep low-pass (four
// Butterworth sections) ends at `noise_top_hz`, like a lossy encoder's cut.
std::vector<float> tone_over_band(double hz, double noise_top_hz, double seconds) {
    const size_t n = static_cast<size_t>(seconds * kSpectrogramRate);
    std::vector<double> noise(n);
    std::mt19937 rng(7);
    std::normal_distribution<double> white(0, 0.02);
    for (double& v : noise) v = white(rng);
    const double w0 = 2 * std::numbers::pi * noise_top_hz / kSpectrogramRate;
    const double alpha = std::sin(w0) / std::numbers::sqrt2;  // Q = 1 / sqrt(2)
    const double a0 = 1 + alpha, b0 = (1 - std::cos(w0)) / 2 / a0, b1 = (1 - std::cos(w0)) / a0, a1 = -2 * std::cos(w0) / a0,
                 a2 = (1 - alpha) / a0;
    for (int section = 0; section < 4; ++section) {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : noise) {
            const double y = b0 * v + b1 * x1 + b0 * x2 - a1 * y1 - a2 * y2;
            x2 = x1, x1 = v, y2 = y1, y1 = y;
            v = y;
        }
    }
    std::vector<float> out(n);
    for (size_t i = 0; i < n; ++i)
        out[i] = static_cast<float>(noise[i] + 0.3 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kSpectrogramRate));
    return out;
}

QImage to_qimage(const lookup::Image& image) {
    const QByteArray png = QByteArray::fromStdString(lookup::encode_png(image));
    return QImage::fromData(png, "PNG");
}

void maybe_grab(QWidget& widget, const QString& name) {
    const char* dir = std::getenv("PELLORA_GRAB_DIR");
    if (dir && *dir) widget.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(name), "PNG");
}

const AxisLabel* find(const std::vector<AxisLabel>& labels, const QString& text) {
    for (const AxisLabel& l : labels)
        if (l.text == text) return &l;
    return nullptr;
}

class PictureViews : public ::testing::Test {
protected:
    void SetUp() override { pellora_test::qt_app(); }
};

}  // namespace

TEST_F(PictureViews, SpectrogramAxesSitWhereThePictureShowsThem) {
    const auto samples = tone_over_band(10000, 16000, 4.0);
    const lookup::Image picture = lookup::render_spectrogram(samples, 800, 200).image;
    SpectrogramView view;
    view.resize(900, 300);
    view.set_picture(to_qimage(picture));
    view.set_duration(12.0);  // the picture is the pipeline's whatever the length
    lookup::Provenance provenance;
    provenance.bandwidth_hz = 16000;
    provenance.lossy_cutoff_hz = 16000;
    provenance.verdict = "lossy";
    view.set_provenance(provenance, 44100);
    view.show();
    QApplication::processEvents();

    const AxesDrawn& drawn = view.drawn();
    // The shown pixmap and the widget's height as the picture tabs expect.
    EXPECT_EQ(view.height(), view.pixmap().height() + 4);
    EXPECT_EQ(view.pixmap().width(), view.width() - 4);
    ASSERT_GT(drawn.plot.height(), 100);

    // Labels every 2 or 5 kHz, whichever fits.
    for (const char* khz : {"0", "10", "20"}) EXPECT_TRUE(find(drawn.frequency, khz)) << khz;
    // The "10" label stands on the row where the 10 kHz tone is brightest.
    const QImage shown = view.pixmap().toImage();
    const int x = drawn.plot.center().x();
    int best_y = 0, best = -1;
    for (int y = drawn.plot.top(); y <= drawn.plot.bottom(); ++y) {
        const QColor c = shown.pixelColor(x, y);
        if (c.red() + c.green() + c.blue() > best) best = c.red() + c.green() + c.blue(), best_y = y;
    }
    ASSERT_TRUE(find(drawn.frequency, "10"));
    EXPECT_NEAR(find(drawn.frequency, "10")->at_px, best_y, 2.0);
    // 0 kHz at the bottom of the picture, 20 kHz near its top.
    EXPECT_NEAR(find(drawn.frequency, "0")->at_px, drawn.plot.bottom(), 1.5);
    EXPECT_LT(find(drawn.frequency, "20")->at_px, drawn.plot.top() + drawn.plot.height() * 0.1);

    // Time labels from the start, every few seconds, left to right.
    ASSERT_GE(drawn.time.size(), 3u);
    EXPECT_EQ(drawn.time.front().text, "0:00") << drawn.time.front().text.toStdString();
    for (size_t i = 1; i < drawn.time.size(); ++i) EXPECT_GT(drawn.time[i].at_px, drawn.time[i - 1].at_px);
    EXPECT_NEAR(drawn.time.front().at_px, drawn.plot.left(), 3.0);

    // The lossy cut-off is marked on its row.
    ASSERT_TRUE(drawn.cutoff);
    EXPECT_EQ(drawn.cutoff->text, QStringLiteral("≈ 16 kHz"));
    const double row = spectrogram_hz_row(16000, 200);
    EXPECT_NEAR(drawn.cutoff->at_px, drawn.plot.top() + (row + 0.5) * drawn.plot.height() / 200.0, 0.5);
    maybe_grab(view, QStringLiteral("spectrogram_axes.png"));

    // A narrow view keeps everything inside it.
    view.resize(260, 200);
    QApplication::processEvents();
    EXPECT_EQ(view.pixmap().width(), 256);
    EXPECT_LE(view.drawn().plot.right(), view.pixmap().width());
    maybe_grab(view, QStringLiteral("spectrogram_axes_narrow.png"));
}

// The legend's bar runs from the file's low level (bottom) to its high one
// (top); its ends say those levels in dB, with a round level between them.
TEST_F(PictureViews, ColourLegendSaysTheLevelsOfItsEnds) {
    const lookup::SpectrogramImage drawn_picture = lookup::render_spectrogram(tone_over_band(1000, 16000, 3.0), 800, 200);
    ASSERT_TRUE(drawn_picture.db_range);
    SpectrogramView view;
    view.resize(900, 300);
    view.set_picture(to_qimage(drawn_picture.image));
    view.show();
    QApplication::processEvents();
    // Without the levels: the relative words of old.
    ASSERT_EQ(view.drawn().legend.size(), 2u);
    EXPECT_EQ(view.drawn().legend.front().text, QStringLiteral("máx"));
    EXPECT_EQ(view.drawn().legend.back().text, QStringLiteral("mín"));

    view.set_db_range(lookup::DbRange{-112.4, -41.6});
    const AxesDrawn& drawn = view.drawn();
    ASSERT_EQ(drawn.legend.size(), 3u);
    EXPECT_EQ(drawn.legend[0].text, QStringLiteral("-42"));
    EXPECT_EQ(drawn.legend[1].text, QStringLiteral("-80"));
    EXPECT_EQ(drawn.legend[2].text, QStringLiteral("-112"));
    // The ends on the bar's ends (which span the picture's height), the
    // middle one in proportion.
    EXPECT_NEAR(drawn.legend[0].at_px, drawn.plot.top(), 0.5);
    EXPECT_NEAR(drawn.legend[2].at_px, drawn.plot.bottom(), 0.5);
    EXPECT_NEAR(drawn.legend[1].at_px, drawn.plot.top() + (80 - 41.6) / (112.4 - 41.6) * (drawn.plot.height() - 1), 0.5);
    EXPECT_FALSE(find(drawn.legend, QStringLiteral("máx")));
    maybe_grab(view, QStringLiteral("spectrogram_legend.png"));

    // Too short a bar for a middle label: only the ends.
    view.resize(260, 120);
    QApplication::processEvents();
    ASSERT_EQ(view.drawn().legend.size(), 2u);
    EXPECT_EQ(view.drawn().legend.front().text, QStringLiteral("-42"));

    view.set_db_range(std::nullopt);
    EXPECT_EQ(view.drawn().legend.front().text, QStringLiteral("máx"));
}

TEST_F(PictureViews, WithoutDurationOrProvenanceOnlyTheFrequencyAxis) {
    const auto samples = tone_over_band(1000, 22000, 3.0);
    SpectrogramView view;
    view.resize(700, 250);
    view.set_picture(to_qimage(lookup::render_spectrogram(samples, 800, 200).image));
    view.set_provenance(std::nullopt, std::nullopt);
    view.show();
    QApplication::processEvents();
    EXPECT_FALSE(view.drawn().frequency.empty());
    EXPECT_TRUE(view.drawn().time.empty());
    EXPECT_FALSE(view.drawn().cutoff);
    EXPECT_FALSE(view.marked_hz());

    // A wide-band file's bandwidth lies above the picture: the value is
    // given at the top, with an arrow.
    lookup::Provenance upsampled;
    upsampled.bandwidth_hz = 30000;
    view.set_provenance(upsampled, 96000);
    ASSERT_TRUE(view.drawn().cutoff);
    EXPECT_EQ(view.drawn().cutoff->text, QStringLiteral("≈ 30 kHz ↑"));
    EXPECT_EQ(view.drawn().cutoff->at_px, view.drawn().plot.top());

    // Back to the placeholder: no picture, nothing drawn on.
    view.set_image(QByteArray());
    EXPECT_FALSE(view.has_picture());
    EXPECT_EQ(view.text(), QStringLiteral("Arrastra un archivo para ver el espectrograma"));
}

TEST_F(PictureViews, WaveformTimeAxisLinesUpWithTheSpectrogram) {
    // 200 s at 8000 Hz: a slowly swelling tone.
    std::vector<float> at_8k(200 * 8000);
    for (size_t i = 0; i < at_8k.size(); ++i)
        at_8k[i] = static_cast<float>(std::sin(static_cast<double>(i) * 0.3) * (0.2 + 0.75 * static_cast<double>(i) / at_8k.size()));
    WaveformView wave;
    SpectrogramView spectrogram;
    for (ImageDisplay* v : {static_cast<ImageDisplay*>(&wave), static_cast<ImageDisplay*>(&spectrogram)}) v->resize(900, 300);
    wave.set_picture(to_qimage(lookup::render_waveform(at_8k, 800, 120)));
    spectrogram.set_picture(to_qimage(lookup::render_spectrogram(tone_over_band(440, 4000, 2.0), 800, 200).image));
    wave.set_duration(200.0);
    spectrogram.set_duration(200.0);
    wave.show();
    spectrogram.show();
    QApplication::processEvents();

    EXPECT_EQ(wave.height(), wave.pixmap().height() + 4);
    EXPECT_EQ(wave.drawn().plot.left(), spectrogram.drawn().plot.left());
    EXPECT_EQ(wave.drawn().plot.width(), spectrogram.drawn().plot.width());
    ASSERT_GE(wave.drawn().time.size(), 3u);
    EXPECT_EQ(wave.drawn().time.front().text, "0:00");
    EXPECT_NEAR(wave.drawn().time.front().at_px, wave.drawn().plot.left(), 0.5);
    // "1:00" a minute in on both: 800 columns of 2000 samples at 8000 Hz.
    const AxisLabel* wave_minute = find(wave.drawn().time, QStringLiteral("1:00"));
    const AxisLabel* spec_minute = find(spectrogram.drawn().time, QStringLiteral("1:00"));
    ASSERT_TRUE(wave_minute && spec_minute);
    EXPECT_NEAR(wave_minute->at_px, wave.drawn().plot.left() + 60.0 / 200.0 * wave.drawn().plot.width(), 1.0);
    EXPECT_NEAR(wave_minute->at_px, spec_minute->at_px, 1.5);
    maybe_grab(wave, QStringLiteral("waveform_axes.png"));
}
