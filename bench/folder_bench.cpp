// Driver of bench/folder_summary.sh: the folder summary's worker on one
// folder, as the window runs it. Prints "seconds=S tracks=N measured=M".
#include <QCoreApplication>
#include <chrono>
#include <cstdio>

#include "pellora/workers/folder_dr_worker.h"

// Runs one worker over FOLDER to its end, counting its per-track signals, and turns the counts
// into the exit status.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    int tracks = 0, measured = 0;
    pellora::FolderDRWorker worker(QString::fromLocal8Bit(argv[1]));
    // No event loop runs here, so a queued call would never arrive; the direct one counts in the
    // emitting thread, and the totals are read after wait().
    QObject::connect(&worker, &pellora::FolderDRWorker::track_done, &worker, [&](int, const QString&, const QString& dr) {
        ++tracks;
        if (dr != "NA") ++measured;
    }, Qt::DirectConnection);
    const auto start = std::chrono::steady_clock::now();
    worker.start();
    worker.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("seconds=%.3f tracks=%d measured=%d\n", seconds, tracks, measured);
    // Ten tracks with one "NA" give 9 of 10, so 1; an empty folder also fails.
    return measured == tracks && tracks > 0 ? 0 : 1;
}
