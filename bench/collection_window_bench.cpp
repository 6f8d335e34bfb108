// The "Colección" window's speed, each figure beside its peer of the same
// run:
//   1. opening the view on an index of ALBUMS albums of 10 tracks each,
//      until the table has been drawn, against the engine's query of all
//      albums alone (target: shown within 0.5 s);
//   2. typing in the search box and changing the filter, each until the
//      table has been drawn again (target: 50 ms each);
//   3. the memory the view takes for that index above an empty window
//      (target: under 150 MB);
//   4. the longest gap between ticks of a 10 ms timer on the GUI thread
//      while the window scans LIBRARY (target: 50 ms), and the time from
//      "Cancelar" to the end of a second scan of it (target: 1 s).
//
//   pellora_bench_collection_window WORK_FOLDER LIBRARY [ALBUMS]
#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "pellora/collection/collection_window.h"
#include "pellora/look/style.h"
#include "tests/pellora/made_up_index.h"

namespace {

namespace fs = std::filesystem;

double rss_mb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atof(line.c_str() + 6) / 1024.0;
    return 0;
}

// Everything posted so far has run and every window is drawn.
void settle() {
    QCoreApplication::processEvents();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) w->repaint();
    QCoreApplication::processEvents();
}

double ms(const QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A made-up library of `albums` albums of 10 tracks, verdicts of every kind.
void write_big_index(const fs::path& index, const fs::path& root, int albums) {
    std::vector<madeup::AlbumSpec> specs;
    const char* kinds[] = {"genuine", "genuine", "genuine", "upsampled", "padded", "mp3", "genuine", "error"};
    for (int a = 0; a < albums; ++a) {
        madeup::AlbumSpec s;
        s.folder = "Artista " + std::to_string(a % 97) + "/" + std::to_string(1970 + a % 50) + " - Álbum " + std::to_string(a);
        s.artist = "Artista " + std::to_string(a % 97);
        s.album = "Álbum " + std::to_string(a);
        s.year = std::to_string(1970 + a % 50);
        const std::string kind = kinds[a % 8];
        s.tracks = kind == "error" ? madeup::tracks(9, "genuine", 5 + a % 12) + madeup::tracks(1, "error")
                                   : madeup::tracks(3, kind, 5 + a % 12) + madeup::tracks(7, "genuine", 5 + a % 12);
        if (a % 5 == 0) {
            s.label = "Sello " + std::to_string(a % 13);
            s.catno = "CAT-" + std::to_string(a);
            s.release_year = s.year;
            s.others = {madeup::pressing(std::to_string(8 + a % 9), "Otro sello", "OS-" + std::to_string(a), "1988")};
        }
        s.on_disk = a % 10 != 0;  // a tenth of the folders are gone
        specs.push_back(std::move(s));
    }
    madeup::write_index(index, root, specs);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s WORK_FOLDER LIBRARY [ALBUMS]\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromStdString(pellora::style_sheet()));
    const fs::path work = argv[1];
    const QString library = QString::fromUtf8(argv[2]);
    const int albums = argc > 3 ? std::max(1, std::atoi(argv[3])) : 1000;

    const fs::path big = work / "big" / "collection.sqlite";
    {
        QElapsedTimer t;
        t.start();
        write_big_index(big, work / "big-library", albums);
        std::fprintf(stderr, "made an index of %d albums in %.1f s\n", albums, ms(t) / 1000);
    }

    // An empty window first: the memory of Qt and its style is not the view's.
    {
        pellora::CollectionWindow empty({work / "none" / "collection.sqlite", {}, true, 0});
        empty.show();
        settle();
    }
    settle();
    const double rss_before = rss_mb();

    // 1. Opening the view, against the query alone.
    std::vector<double> peer_ms;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer t;
        t.start();
        collection::IndexReader reader(big);
        const auto rows = reader.albums({});
        peer_ms.push_back(ms(t));
        if (static_cast<int>(rows.size()) != albums) std::fprintf(stderr, "the index holds %zu albums\n", rows.size());
    }
    QElapsedTimer open_clock;
    open_clock.start();
    auto window = std::make_unique<pellora::CollectionWindow>(pellora::CollectionWindow::Setup{big, {}, true, 0});
    window->show();
    settle();
    const double open_ms = ms(open_clock);
    const double view_mb = rss_mb() - rss_before;

    // 2. Typing and filtering, each drawn.
    std::vector<double> typing, filtering;
    const QString typed = QStringLiteral("artista 4");
    for (int n = 1; n <= typed.size(); ++n) {
        QElapsedTimer t;
        t.start();
        window->search_box()->setText(typed.left(n));
        settle();
        typing.push_back(ms(t));
    }
    for (int n = typed.size() - 1; n >= 0; --n) {
        QElapsedTimer t;
        t.start();
        window->search_box()->setText(typed.left(n));
        settle();
        typing.push_back(ms(t));
    }
    for (int round = 0; round < 2; ++round)
        for (int f = pellora::CollectionWindow::SUSPICIOUS; f <= pellora::CollectionWindow::FILTERS; ++f) {
            const int which = f == pellora::CollectionWindow::FILTERS ? pellora::CollectionWindow::ALL : f;
            QElapsedTimer t;
            t.start();
            window->filter_button(static_cast<pellora::CollectionWindow::Filter>(which))->click();
            settle();
            filtering.push_back(ms(t));
        }
    window.reset();

    // 4. A scan of the library with a 10 ms timer watching the GUI thread,
    // then a second one (into a new index) cancelled after its first album.
    pellora::CollectionWindow scanner({work / "scan" / "collection.sqlite", {}, true, 0});
    scanner.show();
    settle();
    QElapsedTimer clock;
    qint64 last = -1, worst = 0;
    QTimer tick;
    tick.setInterval(10);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (last >= 0) worst = std::max(worst, now - last);
        last = now;
    });
    bool ended = false;
    QObject::connect(&scanner, &pellora::CollectionWindow::scan_ended, [&] { ended = true; });
    clock.start();
    tick.start();
    QElapsedTimer scan_clock;
    scan_clock.start();
    scanner.scan_folders({library});
    while (!ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    tick.stop();
    const double scan_s = ms(scan_clock) / 1000;
    const double worst_gap = static_cast<double>(worst) / 1e6;
    const int scanned = scanner.album_model()->rowCount();

    pellora::CollectionWindow canceller({work / "cancel" / "collection.sqlite", {}, true, 0});
    canceller.show();
    bool cancel_ended = false;
    QObject::connect(&canceller, &pellora::CollectionWindow::scan_ended, [&] { cancel_ended = true; });
    canceller.scan_folders({library});
    while (!cancel_ended && canceller.album_model()->rowCount() == 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QElapsedTimer cancel_clock;
    cancel_clock.start();
    const bool cancelled_in_time = !cancel_ended;
    canceller.cancel_button()->click();
    while (!cancel_ended) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double cancel_ms = ms(cancel_clock);

    const double peer = median(peer_ms);
    std::printf("index of %d albums, %d tracks\n", albums, albums * 10);
    std::printf("engine query of all albums (peer)      %7.1f ms\n", peer);
    std::printf("view opened and drawn                  %7.1f ms   (target <= 500 ms; %.1f x the query)\n", open_ms,
                open_ms / std::max(peer, 1e-3));
    std::printf("search box, a key typed and drawn      %7.1f ms   (median %.1f ms over %zu keys; target <= 50 ms)\n",
                *std::max_element(typing.begin(), typing.end()), median(typing), typing.size());
    std::printf("filter changed and drawn               %7.1f ms   (median %.1f ms over %zu changes; target <= 50 ms)\n",
                *std::max_element(filtering.begin(), filtering.end()), median(filtering), filtering.size());
    std::printf("memory of the view above an empty one  %7.1f MB   (target < 150 MB)\n", view_mb);
    std::printf("scan of the made-up library            %7.2f s    (%d albums)\n", scan_s, scanned);
    std::printf("longest GUI gap during the scan        %7.1f ms   (10 ms timer; target <= 50 ms)\n", worst_gap);
    if (cancelled_in_time)
        std::printf("\"Cancelar\" to the scan's end           %7.1f ms   (target <= 1000 ms)\n", cancel_ms);
    else
        std::printf("\"Cancelar\": the scan ended before its first album was shown\n");
    return 0;
}
