// The "Colección" window's scan: started on a worker thread, its progress
// and finished albums shown as they come, cancelled on request.
#include <QDir>
#include <QFileDialog>
#include <algorithm>
#include <climits>

#include "pellora/collection/collection_text.h"
#include "pellora/collection/collection_window.h"
#include "pellora/look/qt_text.h"

namespace pellora {

void CollectionWindow::choose_and_scan() {
    if (scanning() || read_only_) return;
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Explorar una carpeta de música"),
                                                             QDir::homePath(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty()) scan_folders({folder});
}

// Starts one scan at a time and returns without a message when it can't. A missing index is
// accepted, as the scan creates it; an unusable one is not.
void CollectionWindow::scan_folders(const QStringList& folders, bool rescan) {
    if (scanning() || read_only_ || folders.isEmpty() || index_.state() == IndexView::State::unusable) return;
    collection::ScanOptions options;
    // cleanPath() drops a trailing slash, so "/musica/" and "/musica" reach the scan as the same
    // folder.
    for (const QString& f : folders) options.folders.push_back(QDir::cleanPath(f).toStdString());
    options.index = index_.path();
    options.jobs = setup_.jobs;
    options.offline = setup_.offline;
    options.rescan = rescan;
    scan_ = std::make_unique<ScanWorker>(std::move(options), setup_.scan);
    // Connected before start(), so that no signal of the worker is missed.
    connect(scan_.get(), &ScanWorker::progress, this, &CollectionWindow::on_progress);
    connect(scan_.get(), &ScanWorker::album_done, this, &CollectionWindow::on_album);
    connect(scan_.get(), &ScanWorker::scan_done, this, &CollectionWindow::on_scan_done);
    connect(scan_.get(), &ScanWorker::scan_failed, this, &CollectionWindow::on_scan_failed);
    scan_running_ = true;

    // An empty range makes the bar show activity without an amount, until on_progress() knows the
    // total.
    progress_->setRange(0, 0);
    progress_text_->setText(folders.size() == 1 ? QStringLiteral("Buscando archivos en %1…").arg(QDir::cleanPath(folders[0]))
                                                : QStringLiteral("Buscando archivos…"));
    cancel_->setEnabled(true);
    progress_row_->show();
    set_status(rescan ? QStringLiteral("Midiendo de nuevo…") : QString());
    update_actions();
    scan_->start();
}

// Only asks the worker to stop: the progress row stays until on_scan_done() or on_scan_failed()
// arrives. A second request is ignored.
void CollectionWindow::cancel_scan() {
    if (!scanning() || scan_->stop_requested()) return;
    scan_->request_stop();
    cancel_->setEnabled(false);
    progress_text_->setText(QStringLiteral("Cancelando… lo ya medido se guarda"));
}

void CollectionWindow::on_progress(const collection::ScanProgress& p) {
    // Progress that arrives after a cancel would overwrite the "Cancelando…" text.
    if (!scanning() || scan_->stop_requested()) return;
    if (p.files_total > 0) {
        progress_->setRange(0, static_cast<int>(std::min<long long>(p.files_total, INT_MAX)));
        progress_->setValue(static_cast<int>(std::min<long long>(p.files_done, INT_MAX)));
    }
    progress_text_->setText(q(progress_text(p)));
}

void CollectionWindow::on_album(const collection::AlbumRow&) {
    // The first album of a new index: the file is there now.
    if (!index_.ready()) index_.open();
    // A running timer is not restarted: albums that finish less than 300 ms apart would keep
    // pushing the refresh back.
    if (!refresh_timer_.isActive()) refresh_timer_.start();
}

void CollectionWindow::on_scan_done(const collection::ScanSummary& summary) {
    end_scan();
    long long errors = 0;
    // Problems that are not errors are listed in the tooltip but do not turn the line red.
    for (const auto& p : summary.problems) errors += p.error ? 1 : 0;
    set_status(q(scan_summary_text(summary)), errors > 0);
    if (!summary.problems.empty()) {
        // The first problems, one a line, for the curious.
        QStringList lines;
        for (std::size_t i = 0; i < summary.problems.size() && i < 30; ++i)
            lines << q(summary.problems[i].path) + QStringLiteral(": ") + q(summary.problems[i].message);
        if (summary.problems.size() > 30) lines << QStringLiteral("…");
        // Comes after set_status(), which clears the tooltip.
        status_->setToolTip(lines.join(QLatin1Char('\n')));
    }
    index_.open();
    albums_->forget_folders();
    refresh();
    emit scan_ended();
}

void CollectionWindow::on_scan_failed(const QString& message, bool busy) {
    end_scan();
    set_status(QStringLiteral("No se pudo explorar: ") + message, true);
    // Needs end_scan() first, because check_busy() does not look for another program while this
    // window scans.
    if (busy) check_busy();
    index_.open();
    refresh();
    emit scan_ended();
}

// Both ends of a scan pass here and then refresh for themselves, so a pending timed refresh is not
// needed. The worker is kept, as its signal is the one being handled; the next scan or the
// destructor disposes of it.
void CollectionWindow::end_scan() {
    scan_running_ = false;
    refresh_timer_.stop();
    progress_row_->hide();
    update_actions();
}

}  // namespace pellora
