// What the window adds to a lookup, and how long the GUI thread is ever
// busy while a lookup or a folder summary runs.
//
//   pellora_bench_window FILE.flac FOLDER RUNS
//
// A 5 ms timer on the GUI thread records the longest gap between two of its
// ticks. The window's own time is drop-to-report minus the time spent inside
// `lookup` in the same run; `lookup` alone, outside the window, is measured
// too as the peer.
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

#include "lookup/pipeline/lookup.h"
#include "lookup/services/settings.h"
#include "pellora/folder_summary/folder_dr_dialog.h"
#include "pellora/shell/main_window.h"
#include "pellora/look/style.h"

namespace {

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// Longest gap between ticks of a 5 ms timer while `busy` holds.
class Probe {
public:
    Probe() {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            qint64 now = clock_.nsecsElapsed();
            if (last_ >= 0 && now - last_ > worst_) {
                worst_ = now - last_;
                worst_at_ = last_;
            }
            last_ = now;
        });
    }
    void start() {
        worst_ = 0;
        last_ = -1;
        clock_.start();
        timer_.start();
    }
    double stop_ms() {
        timer_.stop();
        return static_cast<double>(worst_) / 1e6;
    }

private:
    QTimer timer_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    qint64 worst_ = 0;
    qint64 worst_at_ = 0;

public:
    double worst_at_ms() const { return static_cast<double>(worst_at_) / 1e6; }
    double now_ms() const { return static_cast<double>(clock_.nsecsElapsed()) / 1e6; }
};

// Runs the event loop until `done` holds. The one-argument processEvents
// sleeps until an event arrives; the overload with a time limit ignores
// WaitForMoreEvents and would spin, taking a core away from the lookup.
void spin_until(const std::function<bool()>& done) {
    while (!done()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s FILE FOLDER RUNS\n", argv[0]);
        return 2;
    }
    QApplication app(argc, argv);
    app.setStyleSheet(QString::fromStdString(pellora::style_sheet()));
    lookup::init();
    const std::string file = argv[1];
    const QString folder = QString::fromUtf8(argv[2]);
    const int runs = std::max(1, std::atoi(argv[3]));

    std::vector<double> peer, inside, total, overhead, gaps, folder_gaps;
    for (int run = 0; run < runs; ++run) {
        // MusicBrainz requests are spaced a second apart across lookups;
        // a pause keeps one run's spacing out of the next one's time.
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        QElapsedTimer t;
        t.start();
        (void)lookup::lookup(file);
        peer.push_back(t.nsecsElapsed() / 1e9);

        double lookup_seconds = 0;
        pellora::MainWindow window([&](const std::string& path) {
            QElapsedTimer inner;
            inner.start();
            auto r = lookup::lookup(path);
            lookup_seconds = inner.nsecsElapsed() / 1e9;
            return r;
        });
        window.resize(900, 1100);
        if (!std::getenv("PELLORA_BENCH_HIDDEN")) window.show();
        QCoreApplication::processEvents();
        bool ready = false;
        QObject::connect(&window, &pellora::MainWindow::report_ready, [&] { ready = true; });
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));
        Probe probe;
        probe.start();
        t.restart();
        window._on_file(QString::fromStdString(file));
        spin_until([&] { return ready; });
        const double seconds = t.nsecsElapsed() / 1e9;
        const double ready_ms = probe.now_ms();
        gaps.push_back(probe.stop_ms());
        if (std::getenv("PELLORA_BENCH_VERBOSE"))
            std::fprintf(stderr, "run %d: peer %.3f s, inside %.3f s; worst gap %.1f ms at %.0f ms, report at %.0f ms\n",
                         run, peer.back(), lookup_seconds, gaps.back(), probe.worst_at_ms(), ready_ms);
        inside.push_back(lookup_seconds);
        total.push_back(seconds);
        overhead.push_back(seconds - lookup_seconds);
        spin_until([&] { return !window.busy(); });

        pellora::FolderDRDialog dialog(folder, &window);
        dialog.show();
        probe.start();
        spin_until([&] { return dialog.finished(); });
        folder_gaps.push_back(probe.stop_ms());
    }
    std::printf("lookup alone (peer)          %.3f s\n", median(peer));
    std::printf("lookup inside the window     %.3f s\n", median(inside));
    std::printf("drop to filled report        %.3f s\n", median(total));
    std::printf("window's own time            %.3f s   (target <= 0.200 s)\n", median(overhead));
    std::printf("drop-to-report / peer ratio  %.3f\n", median(total) / std::max(1e-9, median(peer)));
    std::printf("longest GUI gap, lookup      %.1f ms  (target <= 50 ms; worst run %.1f ms)\n", median(gaps),
                *std::max_element(gaps.begin(), gaps.end()));
    std::printf("longest GUI gap, folder      %.1f ms  (target <= 50 ms; worst run %.1f ms)\n",
                median(folder_gaps), *std::max_element(folder_gaps.begin(), folder_gaps.end()));
    return 0;
}
