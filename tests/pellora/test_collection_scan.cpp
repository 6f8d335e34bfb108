// Runs threads: the "Colección" window's scan worker and the collection engine's workers.
// The "Colección" window's scans of a small made-up library (four albums,
// each of a known verdict): progress and rows as albums finish, a review
// mark that a rescan keeps, a scan cancelled with what finished kept, and
// a window closed during a scan.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <filesystem>
#include <map>
#include <set>

#include "pellora/collection/collection_window.h"
#include "pellora/shell/main_window.h"
#include "tests/collection/library_fixture.h"
#include "tests/pellora/qt_app.h"

using namespace pellora;
using pellora_test::wait_until;
namespace fs = std::filesystem;

namespace {

class CollectionScan : public libraryfixture::LibraryTest {
protected:
    void SetUp() override {
        pellora_test::qt_app();
        LibraryTest::SetUp();
    }
    fs::path index() const { return dir / "data" / "collection.sqlite"; }
    CollectionWindow::Setup setup(int jobs = 2) const { return {index(), {}, true, jobs}; }
    static QString q(const fs::path& p) { return QString::fromStdString(p.string()); }

    // Album folder name -> the verdict column's words.
    static std::map<std::string, QString> verdicts(const CollectionWindow& w) {
        std::map<std::string, QString> out;
        const AlbumTableModel* m = w.album_model();
        for (int r = 0; r < m->rowCount(); ++r)
            out[fs::path(m->album_at(r)->folder).filename().string()] =
                m->data(m->index(r, AlbumTableModel::VERDICT)).toString();
        return out;
    }
    static bool scan_and_wait(CollectionWindow& w, const fs::path& folder, bool rescan = false) {
        bool ended = false;
        const auto c = QObject::connect(&w, &CollectionWindow::scan_ended, [&] { ended = true; });
        w.scan_folders({q(folder)}, rescan);
        const bool ok = wait_until([&] { return ended; }, std::chrono::minutes(3));
        QObject::disconnect(c);
        return ok;
    }
    // The library copied `times` times side by side: 4 albums each.
    fs::path copies(int times) const {
        const fs::path many = dir / "many";
        fs::create_directories(many);
        for (int i = 0; i < times; ++i) fs::copy(lib(), many / ("copia " + std::to_string(i)), fs::copy_options::recursive);
        return many;
    }
};

TEST_F(CollectionScan, ShowsItsProgressAndEachAlbumWithItsVerdict) {
    CollectionWindow w(setup());
    ASSERT_EQ(w.index().state(), IndexView::State::missing);
    std::set<QString> progress_seen;
    w.scan_folders({q(lib())});
    EXPECT_TRUE(w.scanning());
    EXPECT_FALSE(w.progress_bar()->parentWidget()->isHidden());
    EXPECT_TRUE(w.cancel_button()->isEnabled());
    EXPECT_FALSE(w.scan_button()->isEnabled());
    bool ended = false;
    QObject::connect(&w, &CollectionWindow::scan_ended, [&] { ended = true; });
    ASSERT_TRUE(wait_until([&] {
        progress_seen.insert(w.progress_label()->text());
        return ended;
    }, std::chrono::minutes(3)));
    EXPECT_FALSE(w.scanning());
    EXPECT_TRUE(w.progress_bar()->parentWidget()->isHidden());
    // "n de 8 archivos  ·  m de 4 álbumes" on the way.
    bool counted = false;
    for (const QString& text : progress_seen) counted |= text.contains(QStringLiteral(" de 8 archivos  ·  "));
    EXPECT_TRUE(counted);

    EXPECT_EQ(w.index().state(), IndexView::State::ready);
    const auto v = verdicts(w);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v.at("Genuine"), QStringLiteral("Sin indicios"));
    EXPECT_EQ(v.at("Upsampled"), QStringLiteral("Posible upsampling"));
    EXPECT_EQ(v.at("Padded"), QStringLiteral("Bits de relleno"));
    EXPECT_EQ(v.at("Lossy"), QStringLiteral("Con pérdida"));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Exploración terminada: 8 archivos medidos."));
    EXPECT_TRUE(w.scan_button()->isEnabled());
}

TEST_F(CollectionScan, AReviewMarkSurvivesMeasuringAgain) {
    CollectionWindow w(setup());
    ASSERT_TRUE(scan_and_wait(w, lib()));
    int row = -1;
    for (int r = 0; r < w.album_model()->rowCount(); ++r)
        if (fs::path(w.album_model()->album_at(r)->folder).filename() == "Upsampled") row = r;
    ASSERT_GE(row, 0);
    ASSERT_TRUE(w.mark_reviewed(row, QStringLiteral("ripeado por mí del CD")));

    // "Volver a medir" on that album, then the whole library again.
    w.filter_button(CollectionWindow::REVIEWED)->click();
    ASSERT_EQ(w.album_model()->rowCount(), 1);
    bool ended = false;
    QObject::connect(&w, &CollectionWindow::scan_ended, [&] { ended = true; });
    w.rescan_album(0);
    EXPECT_TRUE(w.scanning());
    ASSERT_TRUE(wait_until([&] { return ended; }, std::chrono::minutes(3)));
    EXPECT_EQ(w.status_label()->text(), QStringLiteral("Exploración terminada: 2 archivos medidos."));
    ASSERT_TRUE(scan_and_wait(w, lib(), true));
    ASSERT_EQ(w.album_model()->rowCount(), 1);
    const collection::AlbumRow* album = w.album_model()->album_at(0);
    EXPECT_EQ(fs::path(album->folder).filename(), "Upsampled");
    EXPECT_TRUE(album->reviewed);
    EXPECT_EQ(album->review_note, "ripeado por mí del CD");
    EXPECT_EQ(album->verdict, "upsampled");
    w.filter_button(CollectionWindow::SUSPICIOUS)->click();
    EXPECT_EQ(w.album_model()->rowCount(), 2);  // padded and lossy
}

TEST_F(CollectionScan, CancelStopsTheScanAndKeepsWhatFinished) {
    const fs::path many = copies(6);  // 24 albums, 48 files
    CollectionWindow w(setup(1));
    bool ended = false;
    QObject::connect(&w, &CollectionWindow::scan_ended, [&] { ended = true; });
    w.scan_folders({q(many)});
    // Rows come while the scan runs.
    ASSERT_TRUE(wait_until([&] { return w.album_model()->rowCount() > 0 || ended; }, std::chrono::minutes(3)));
    ASSERT_FALSE(ended) << "the scan ended before a cancel could be tried";
    QElapsedTimer clock;
    clock.start();
    w.cancel_button()->click();
    EXPECT_FALSE(w.cancel_button()->isEnabled());
    EXPECT_TRUE(w.progress_label()->text().startsWith(QStringLiteral("Cancelando")));
    ASSERT_TRUE(wait_until([&] { return ended; }, std::chrono::seconds(30)));
    // A second is the target (the benchmark measures it); a loaded test
    // machine gets more room.
    EXPECT_LT(clock.elapsed(), 5000 * testsupport::time_factor());
    EXPECT_TRUE(w.status_label()->text().startsWith(QStringLiteral("Exploración cancelada: "))) << w.status_label()->text().toStdString();
    const int kept = w.album_model()->rowCount();
    EXPECT_GE(kept, 1);
    EXPECT_LT(kept, 24);

    // The next scan finishes the rest.
    ASSERT_TRUE(scan_and_wait(w, many));
    EXPECT_EQ(w.album_model()->rowCount(), 24);
    EXPECT_TRUE(w.status_label()->text().contains(QStringLiteral("sin cambios"))) << w.status_label()->text().toStdString();
}

TEST_F(CollectionScan, ClosingDuringAScanAsksFirstThenStopsIt) {
    const fs::path many = copies(4);
    MainWindow main([](const std::string& path) {
        lookup::LookupResult r;
        r.path = path;
        return r;
    });
    main.set_collection_setup(setup(1));
    main.open_collection();
    CollectionWindow* w = main.collection_window();
    bool ended = false;
    QObject::connect(w, &CollectionWindow::scan_ended, [&] { ended = true; });
    int asked = 0;
    bool agree = false;
    w->set_stop_question([&](QWidget*) {
        ++asked;
        return agree;
    });
    w->scan_folders({q(many)});
    ASSERT_TRUE(w->scanning());

    // "No": both windows stay, the scan goes on.
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    main.show();
    EXPECT_FALSE(main.close());
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(asked, 2);
    EXPECT_TRUE(w->scanning());

    // "Yes": the window goes and the scan stops, keeping what finished.
    agree = true;
    EXPECT_TRUE(w->close());
    EXPECT_FALSE(w->isVisible());
    ASSERT_TRUE(wait_until([&] { return ended; }, std::chrono::seconds(30)));
    EXPECT_TRUE(w->status_label()->text().startsWith(QStringLiteral("Exploración cancelada: ")));
    EXPECT_EQ(asked, 3);
    // Nothing runs now: closing asks nothing.
    EXPECT_TRUE(main.close());
    EXPECT_EQ(asked, 3);
}

}  // namespace
