// Runs threads: the window's workers over the real pipeline.
//
// The window over the real pipeline: a synthesised, tagged FLAC with a
// cover, every web service faked on 127.0.0.1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QToolButton>

#include "lookup/services/request_pacer.h"
#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/drop_zone.h"
#include "pellora/pictures/image_display.h"
#include "pellora/pictures/picture_axes.h"
#include "pellora/pictures/picture_views.h"
#include "pellora/pictures/spectrogram_page.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/shell/main_window.h"
#include "tests/lookup/fake_services.h"
#include "tests/pellora/qt_app.h"
#include "tests/pellora/window_fakes.h"
#include "tests/support/test_support.h"

using namespace pellora;

namespace {

// Runs the real lookup against a local fake server and media files made on the spot, so no test
// here needs the network. The service addresses are in place before a test builds its window.
// Audio is synthesised into a temporary folder, then a window is driven by its signals, buttons or
// _start_lookup, and its labels are read once the workers have finished.
class WindowLookup : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first because Qt allows no widget before the application object exists.
        pellora_test::qt_app();
        lookup::set_service_timing(fakes::quick_timing(std::chrono::milliseconds(0), std::chrono::milliseconds(10)));
        // The five services share one base address, so the fake tells them apart by path alone:
        // /ws/2/release/... for release details, /release/.../front for covers.
        for (const char* name : {"PELLORA_ACOUSTID_URL", "PELLORA_MUSICBRAINZ_URL", "PELLORA_COVERART_URL",
                                 "PELLORA_DISCOGS_URL", "PELLORA_DR_DATABASE_URL"})
            env_.push_back(std::make_unique<testsupport::ScopedEnv>(name, server_.url()));
    }

    // Uses EXPECT_TRUE because gtest's ASSERT macros need a function returning void. A failed tool
    // is recorded, yet the path is still returned and the test goes on.
    std::filesystem::path tagged_flac_with_cover() {
        auto album = dir_ / "Ada Lindqvist - Night Songs (1999)";
        std::filesystem::create_directories(album);
        auto flac = album / "01 - Blue Hours.flac";
        testsupport::Tone tone;
        tone.seconds = 2;
        tone.rate = 48000;
        EXPECT_TRUE(testsupport::synth(flac, tone, {"-sample_fmt", "s32"}));
        auto cover = dir_ / "cover.png";
        // The lavfi test source never ends by itself; "-frames:v 1" stops it after one picture.
        EXPECT_TRUE(testsupport::run({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=300x300",
                                      "-frames:v", "1", cover.string()})
                        .ok());
        // Edits the FLAC in place, so it has to follow the synthesis. The picture ends up inside
        // the file, and cover.png stays outside the album folder.
        EXPECT_TRUE(testsupport::run({"metaflac", "--set-tag=TITLE=Blue Hours", "--set-tag=ARTIST=Ada Lindqvist",
                                      "--set-tag=ALBUM=Night Songs", "--set-tag=DATE=1999",
                                      "--import-picture-from=" + cover.string(), flac.string()})
                        .ok());
        return flac;
    }

    fakes::FakeServer server_;  // answers 404 to everything it is not taught
    // Declared after server_, so it is destroyed earlier: the overrides go while the server they
    // point to still exists.
    std::vector<std::unique_ptr<testsupport::ScopedEnv>> env_;
    testsupport::TempDir dir_;
};

}  // namespace

TEST_F(WindowLookup, DropFillsTheReportFromThePipeline) {
    auto flac = tagged_flac_with_cover();
    MainWindow w;
    w.show();
    bool ready = false;
    // Connected before the drop, so the signal cannot be missed. The lambda writes to a local by
    // reference, which is fine while the test body runs.
    QObject::connect(&w, &MainWindow::report_ready, [&] { ready = true; });
    emit w.drop_zone()->file_dropped(QString::fromStdString(flac.string()));
    // Checked with no wait: the emit runs the window's slot directly, so the lookup must already
    // count as started when it returns.
    EXPECT_TRUE(w.busy());
    ASSERT_TRUE(pellora_test::wait_until([&] { return ready && !w.busy(); }, std::chrono::minutes(2)));

    EXPECT_EQ(w.title_label()->text(), "Blue Hours");
    EXPECT_EQ(w.artist_value()->text(), "Ada Lindqvist");
    EXPECT_EQ(w.album_value()->text(), "Night Songs");
    EXPECT_EQ(w.year_value()->text(), "1999");
    // Only both ends of the text are fixed, the rate from tone.rate = 48000 and the channel
    // layout; what stands between them is left open.
    EXPECT_TRUE(w.rate_value()->text().startsWith(QStringLiteral("48,000 Hz  ·  ")));
    EXPECT_TRUE(w.rate_value()->text().endsWith(QStringLiteral("  ·  Stereo")));
    EXPECT_TRUE(w.file_value()->text().startsWith(QStringLiteral("FLAC  ·  ")));
    EXPECT_TRUE(w.dr_badge()->value_label()->text().startsWith("DR "));
    EXPECT_NE(w.loudness()->peak()->value_label()->text(), QStringLiteral("—"));
    // With the services answering 404, the picture has to come from the file itself.
    EXPECT_TRUE(w.cover()->showing_picture());
    EXPECT_TRUE(w.waveform()->has_picture());
    EXPECT_TRUE(w.spectrogram()->has_picture());
    EXPECT_TRUE(w.release_counter()->text().endsWith("%"));
    // Services that find nothing must leave no message behind once the report is filled.
    EXPECT_TRUE(w.status_label()->text().isEmpty());
}

// "◀" / "▶" over the real resolve_release against a fake MusicBrainz and
// Cover Art Archive: each alternative is asked for once, in order, and shows
// what its release says; a DSF is always an SACD; an alternative without a
// cover of its own shows the first release's, one whose details failed
// shows none.
TEST_F(WindowLookup, StepsThroughAlternativesResolvedByThePipeline) {
    // Two CD media are listed, yet the window is expected to show a plain "CD", so equal formats
    // are merged. The full date is cut to its year, 2016.
    server_.json("GET", "/ws/2/release/alt-1", R"({"id": "alt-1", "title": "Night Songs", "date": "2016-03-02",
        "country": "JP", "label-info": [{"catalog-number": "ESSO-90123", "label": {"name": "Esoteric"}}],
        "media": [{"format": "CD"}, {"format": "CD"}]})");
    server_.json("GET", "/ws/2/release/alt-2", R"({"error": "Not Found"})", 404);
    // The delimiter j is needed because the title ends in a parenthesis followed by a quote, which
    // would close a plain raw string early.
    server_.json("GET", "/ws/2/release/alt-3", R"j({"id": "alt-3", "title": "Night Songs (Live)"})j");
    const std::string blue = pellora_test::png(64, 64, Qt::blue);
    // Only alt-3 gets a cover route. The request for alt-1 falls through to 404, which is what
    // makes the window reuse the first release's red picture.
    server_.on("GET", "/release/alt-3/front", [blue](const httplib::Request&, httplib::Response& res) {
        res.set_content(blue, "image/png");
    });

    auto flac = dir_ / "alt.flac";
    testsupport::Tone tone;
    ASSERT_TRUE(testsupport::synth(flac, tone));
    auto dsf = dir_ / "alt.dsf";
    ASSERT_TRUE(testsupport::write_dsf(dsf, 0.5));
    // failed_media is what the medium shows when the release details could not be fetched: a dash
    // for FLAC, still "SACD" for DSF, since there the file type decides.
    struct Case { const char* name; std::filesystem::path file; const char* media; const char* failed_media; };
    for (const Case& c : {Case{"flac", flac, "CD", "—"}, Case{"dsf", dsf, "SACD", "SACD"}}) {
        SCOPED_TRACE(c.name);
        // Resets the request counts but keeps the routes taught above: the second pass needs the
        // same answers and again expects exactly one request per release.
        server_.clear();
        // Replaces just the first lookup with a fixed result, so entry 1 is known: 70% and a red
        // cover. One release plus three alternatives gives the "/4" in the counter.
        MainWindow w([&](const std::string& p) {
            lookup::LookupResult r;
            r.path = p;
            r.album = "Night Songs";
            r.confidence = 70;
            r.cover = pellora_test::png(64, 64, Qt::red);
            r.alt_release_ids = {"alt-1", "alt-2", "alt-3"};
            return r;
        });
        w._start_lookup(QString::fromStdString(c.file.string()));
        ASSERT_TRUE(pellora_test::wait_until([&] { return !w.busy(); }));
        EXPECT_EQ(w.release_counter()->text(), QStringLiteral("1/4  ·  70%"));
        // The wait relies on click() having started the resolving before it returns; otherwise the
        // condition would hold at once. A failed ASSERT leaves only this lambda, not the test.
        auto step = [&](QPushButton* button) {
            button->click();
            ASSERT_TRUE(pellora_test::wait_until([&] { return !w.resolving(); }, std::chrono::minutes(1)));
        };

        step(w.btn_next());
        EXPECT_EQ(w.album_value()->text(), "Night Songs");
        EXPECT_EQ(w.year_value()->text(), "2016");
        EXPECT_EQ(w.label_value()->text(), QStringLiteral("Esoteric  ·  ESSO-90123"));
        EXPECT_EQ(w.country_value()->text(), "JP");
        EXPECT_EQ(w.media_value()->text(), c.media);
        EXPECT_EQ(pellora_test::cover_colour(w), QColor(Qt::red));
        // 25, +10 album, +5 year, label and country, +15 catalogue number.
        EXPECT_EQ(w.release_counter()->text(), QStringLiteral("2/4  ·  65%"));

        step(w.btn_next());
        for (QLabel* l : std::initializer_list<QLabel*>{w.album_value(), w.year_value(), w.label_value(), w.country_value()})
            EXPECT_EQ(l->text(), QStringLiteral("—"));
        EXPECT_EQ(w.media_value()->text(), QString::fromUtf8(c.failed_media));
        EXPECT_FALSE(w.cover()->showing_picture());
        // 25 is the bare starting score: with no details, nothing is added to it.
        EXPECT_EQ(w.release_counter()->text(), QStringLiteral("3/4  ·  25%"));

        step(w.btn_next());
        EXPECT_EQ(w.album_value()->text(), "Night Songs (Live)");
        EXPECT_EQ(pellora_test::cover_colour(w), QColor(Qt::blue));
        // 25 plus 10 for the album makes 35; this release has no date, label or country to add
        // more.
        EXPECT_EQ(w.release_counter()->text(), QStringLiteral("4/4  ·  35%"));
        EXPECT_FALSE(w.btn_next()->isEnabled());

        // Back and forth over loaded entries asks nothing more.
        w.btn_prev()->click();
        // Read straight after the click, without step(): a loaded entry has to appear at once.
        EXPECT_EQ(w.release_counter()->text(), QStringLiteral("3/4  ·  25%"));
        w.btn_prev()->click();
        EXPECT_EQ(w.label_value()->text(), QStringLiteral("Esoteric  ·  ESSO-90123"));
        w.btn_prev()->click();
        EXPECT_EQ(w.release_counter()->text(), QStringLiteral("1/4  ·  70%"));
        EXPECT_FALSE(w.btn_prev()->isEnabled());
        w.btn_next()->click();
        w.btn_next()->click();
        w.btn_next()->click();
        EXPECT_FALSE(w.resolving());
        EXPECT_EQ(w.album_value()->text(), "Night Songs (Live)");
        // alt-2 counts too: a failed answer is remembered like a good one and not asked for again
        // on the way back.
        for (const char* id : {"alt-1", "alt-2", "alt-3"})
            EXPECT_EQ(server_.count(std::string("/ws/2/release/") + id), 1u) << id;
    }
}

// A catalogue number read from the folder name is the current pressing's
// "Medio" in the comparisons table (no medium is known), never its label:
// the "Sello" column, shown for the documented pressing's label, stays
// empty on the current row.
TEST_F(WindowLookup, FolderCatalogueNumberIsTheMediumOfTheCurrentRowNotItsLabel) {
    // A server of its own, as the site's catch-all would get in the way of the shared one. The
    // override below is declared last, so it is dropped before the server it names.
    fakes::FakeServer dr_server;  // the site answers every path its own way
    fakes::FakeDrDatabase site{dr_server};
    testsupport::ScopedEnv dr_url{"PELLORA_DR_DATABASE_URL", dr_server.url()};
    // The path in the search result leads to the detail page taught next; year and DR come from
    // the search, label and country from the detail, and the last assertion expects them joined in
    // one row.
    site.search("Night Songs", {{"Night Songs (Japan)", "/album/view/7", "1999", "12"}});
    site.detail("/album/view/7", {{"Label", "Sony"}, {"Country", "Japan"}});
    const auto album = dir_ / "Night Songs DR 10 [UICY-1234]";
    std::filesystem::create_directories(album);
    const auto flac = album / "01.flac";
    testsupport::Tone tone;
    tone.seconds = 2;
    ASSERT_TRUE(testsupport::synth(flac, tone, {"-metadata", "artist=Ada Lindqvist", "-metadata", "album=Night Songs"}));

    MainWindow w;
    bool ready = false;
    QObject::connect(&w, &MainWindow::report_ready, [&] { ready = true; });
    w._start_lookup(QString::fromStdString(flac.string()));
    ASSERT_TRUE(pellora_test::wait_until([&] { return ready && !w.busy(); }, std::chrono::minutes(2)));

    const QStringList lines = w.comparisons()->plain_text().split(QLatin1Char('\n'));
    ASSERT_GE(lines.size(), 4) << lines.join('\n').toStdString();
    EXPECT_EQ(lines[1], QStringLiteral("Año  ·  Medio  ·  DR  ·  Sello  ·  País"));
    const QStringList current = lines[2].split(QStringLiteral("  ·  "));
    ASSERT_GE(current.size(), 3) << lines[2].toStdString();
    EXPECT_EQ(current[0], QStringLiteral("(actual)"));
    EXPECT_EQ(current[1], QStringLiteral("UICY-1234")) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(current[2].startsWith(QStringLiteral("DR"))) << lines[2].toStdString();
    // Together with the check for at least three parts this means exactly three. Empty columns at
    // the end are left out of the text, so a label would show up as a fourth part.
    EXPECT_LE(current.size(), 3) << "the current row has no label or country: " << lines[2].toStdString();
    EXPECT_EQ(lines[3], QStringLiteral("1999  ·  CD  ·  DR12  ·  Sony  ·  Japan"));
}

// A 96 kHz file's spectrogram tab opens on the whole band, whose frequency
// axis reaches 48 kHz; the switch brings back the 44.1 kHz picture (up to
// 22 kHz). A 48 kHz file has the one picture and the switch is disabled.
TEST_F(WindowLookup, AFasterFileShowsItsWholeBandAndTheSwitchBringsBackTheStandardPicture) {
    auto flac = dir_ / "96k.flac";
    testsupport::Tone tone;
    tone.seconds = 3;
    tone.rate = 96000;
    tone.wave = "noise";
    ASSERT_TRUE(testsupport::synth(flac, tone, {"-sample_fmt", "s32"}));
    MainWindow w;
    w.resize(1000, 900);
    w.show();
    bool ready = false;
    QObject::connect(&w, &MainWindow::report_ready, [&] { ready = true; });
    // The spectrogram tab is chosen before the drop so that its view is visible and gets painted;
    // the axis labels are read from what was drawn.
    w.picture_tabs()->setCurrentIndex(1);
    emit w.drop_zone()->file_dropped(QString::fromStdString(flac.string()));
    ASSERT_TRUE(pellora_test::wait_until([&] { return ready && !w.busy(); }, std::chrono::minutes(2)));

    SpectrogramView* view = w.spectrogram();
    SpectrogramPage* page = w.spectrogram_page();
    ASSERT_TRUE(view->has_picture());
    EXPECT_TRUE(view->has_full_band());
    EXPECT_TRUE(view->full_band_shown());
    EXPECT_TRUE(page->full_band_button()->isEnabled());
    EXPECT_TRUE(page->full_band_button()->isChecked());
    EXPECT_EQ(page->standard_button()->text(), "44.1 kHz");
    EXPECT_EQ(page->full_band_button()->text(), "banda completa");
    // Text that is not a number converts to 0 and is ignored. An empty axis also gives 0, hence
    // the wait for labels before the first reading.
    auto highest_label = [&] {
        double khz = 0;
        for (const AxisLabel& label : view->drawn().frequency) khz = std::max(khz, label.text.toDouble());
        return khz;
    };
    ASSERT_TRUE(pellora_test::wait_until([&] { return !view->drawn().frequency.empty(); }));
    EXPECT_EQ(view->shown_rate(), 96000);
    // Half of 96000 is 48000 Hz, and the top row of 200 must lie within 100 Hz of it.
    EXPECT_GT(spectrogram_row_hz(0, 200, view->shown_rate()), 47900);
    // Asks for 40 rather than 48, since the highest label need not sit at the very edge of the
    // band.
    EXPECT_GE(highest_label(), 40);
    EXPECT_TRUE(view->toolTip().contains(QStringLiteral("hasta 48 kHz")));

    page->standard_button()->click();
    EXPECT_FALSE(view->full_band_shown());
    EXPECT_EQ(view->shown_rate(), 44100);
    EXPECT_LE(highest_label(), 22);
    EXPECT_TRUE(page->standard_button()->isChecked());
    page->full_band_button()->click();
    EXPECT_TRUE(view->full_band_shown());
    EXPECT_GE(highest_label(), 40);

    // Still true from the first file; without the reset the wait would no longer require the
    // second report.
    ready = false;
    emit w.drop_zone()->file_dropped(QString::fromStdString(tagged_flac_with_cover().string()));
    ASSERT_TRUE(pellora_test::wait_until([&] { return ready && !w.busy(); }, std::chrono::minutes(2)));
    EXPECT_TRUE(view->has_picture());
    EXPECT_FALSE(view->has_full_band());
    EXPECT_FALSE(view->full_band_shown());
    EXPECT_FALSE(page->full_band_button()->isEnabled());
    // With a single picture there is nothing to switch between, so both buttons are disabled and
    // the standard one stays checked.
    EXPECT_FALSE(page->standard_button()->isEnabled());
    EXPECT_TRUE(page->standard_button()->isChecked());
    EXPECT_LE(highest_label(), 22);
}
