// The window over the real pipeline: a synthesised, tagged FLAC with a
// cover, every web service faked on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>

#include "lookup/request_pacer.h"
#include "pellora/cover_label.h"
#include "pellora/dr_badge.h"
#include "pellora/drop_zone.h"
#include "pellora/image_display.h"
#include "pellora/loudness_panel.h"
#include "pellora/main_window.h"
#include "tests/lookup/fake_services.h"
#include "tests/pellora/qt_app.h"
#include "tests/support/test_support.h"

using namespace pellora;

namespace {

class WindowLookup : public ::testing::Test {
protected:
    void SetUp() override {
        pellora_test::qt_app();
        lookup::ServiceTiming fast;
        fast.musicbrainz_interval = std::chrono::milliseconds(0);
        fast.acoustid_interval = std::chrono::milliseconds(0);
        fast.release_group_pause = std::chrono::milliseconds(0);
        fast.retry_after_cap = std::chrono::milliseconds(10);
        lookup::set_service_timing(fast);
        for (const char* name : {"PELLORA_ACOUSTID_URL", "PELLORA_MUSICBRAINZ_URL", "PELLORA_COVERART_URL",
                                 "PELLORA_DISCOGS_URL", "PELLORA_DR_DATABASE_URL"})
            env_.push_back(std::make_unique<testsupport::ScopedEnv>(name, server_.url()));
    }

    std::filesystem::path tagged_flac_with_cover() {
        auto album = dir_ / "Ada Lindqvist - Night Songs (1999)";
        std::filesystem::create_directories(album);
        auto flac = album / "01 - Blue Hours.flac";
        testsupport::Tone tone;
        tone.seconds = 2;
        tone.rate = 48000;
        EXPECT_TRUE(testsupport::synth(flac, tone, {"-sample_fmt", "s32"}));
        auto cover = dir_ / "cover.png";
        EXPECT_TRUE(testsupport::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=300x300",
                                      "-frames:v", "1", cover.string()})
                        .ok());
        EXPECT_TRUE(testsupport::run({"metaflac", "--set-tag=TITLE=Blue Hours", "--set-tag=ARTIST=Ada Lindqvist",
                                      "--set-tag=ALBUM=Night Songs", "--set-tag=DATE=1999",
                                      "--import-picture-from=" + cover.string(), flac.string()})
                        .ok());
        return flac;
    }

    fakes::FakeServer server_;  // answers 404 to everything it is not taught
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
    testsupport::TempDir dir_;
};

}  // namespace

TEST_F(WindowLookup, DropFillsTheReportFromThePipeline) {
    auto flac = tagged_flac_with_cover();
    MainWindow w;
    w.show();
    bool ready = false;
    QObject::connect(&w, &MainWindow::report_ready, [&] { ready = true; });
    emit w.drop_zone()->file_dropped(QString::fromStdString(flac.string()));
    EXPECT_TRUE(w.busy());
    ASSERT_TRUE(pellora_test::wait_until([&] { return ready && !w.busy(); }, std::chrono::minutes(2)));

    EXPECT_EQ(w.title_label()->text(), "Blue Hours");
    EXPECT_EQ(w.artist_value()->text(), "Ada Lindqvist");
    EXPECT_EQ(w.album_value()->text(), "Night Songs");
    EXPECT_EQ(w.year_value()->text(), "1999");
    EXPECT_TRUE(w.rate_value()->text().startsWith(QStringLiteral("48,000 Hz  ·  ")));
    EXPECT_TRUE(w.rate_value()->text().endsWith(QStringLiteral("  ·  Stereo")));
    EXPECT_TRUE(w.file_value()->text().startsWith(QStringLiteral("FLAC  ·  ")));
    EXPECT_TRUE(w.dr_badge()->value_label()->text().startsWith("DR "));
    EXPECT_NE(w.loudness()->peak()->value_label()->text(), QStringLiteral("—"));
    EXPECT_TRUE(w.cover()->showing_picture());
    EXPECT_TRUE(w.waveform()->has_picture());
    EXPECT_TRUE(w.spectrogram()->has_picture());
    EXPECT_TRUE(w.release_counter()->text().endsWith("%"));
    EXPECT_TRUE(w.status_label()->text().isEmpty());
}
