// Stepping through the alternative releases of the file on show: the "◀" /
// "▶" buttons under the cover and the counter between them.
//
// The pipeline's own release is entry 0 of `_releases`; the alternatives in
// `_alt_ids` are resolved one at a time, on demand, on an `AltWorker`
// thread, and each resolved one is kept for as long as the file is on show.
// Only the metadata block, the cover and the counter change; DR, loudness,
// pictures, comparisons and interpretation belong to the file.
#include <QPushButton>

#include "pellora/release/cover_label.h"
#include "pellora/shell/main_window.h"
#include "pellora/report/meta_row.h"
#include "pellora/look/palette.h"
#include "pellora/look/text_format.h"
#include "pellora/look/qt_text.h"

namespace pellora {
namespace {

int release_total(const std::vector<std::string>& alt_ids) { return 1 + static_cast<int>(alt_ids.size()); }

}  // namespace

QString MainWindow::_counter_style(const char* colour) {
    return QStringLiteral("color: %1; font-size: 10px;").arg(colour);
}

void MainWindow::_show_release(int index) {
    if (index < 0 || index >= static_cast<int>(_releases.size())) return;
    _show_entry(_releases[index]);
}

// The metadata block, cover and counter colour of one release.
void MainWindow::_show_entry(const ReleaseEntry& entry) {
    set_meta_value(album_, q(or_dash(entry.album)));
    set_meta_value(year_, q(or_dash(entry.year)));
    set_meta_value(country_, q(or_dash(entry.country)));
    set_meta_value(media_, q(or_dash(entry.media)));
    set_meta_value(label_, q(label_line(entry.label, entry.catno)));
    if (!entry.cover_image.isNull())
        cover_->set_cover_image(entry.cover_image);
    else
        cover_->set_cover(entry.cover_data);
    release_counter_->setStyleSheet(
        _counter_style(entry.confidence > 0 ? confidence_color(entry.confidence) : MUTED));
}

// After a lookup: with alternatives on offer, arrows and "1/N  ·  C%";
// without, the confidence alone in its band (0 % in RED).
void MainWindow::_setup_nav(int confidence) {
    release_counter_->show();
    if (release_total(_alt_ids) > 1) {
        btn_prev_->show();
        btn_next_->show();
        _update_nav();
        return;
    }
    btn_prev_->hide();
    btn_next_->hide();
    release_counter_->setText(QString::number(confidence) + QStringLiteral("%"));
    release_counter_->setStyleSheet(_counter_style(confidence_color(confidence)));
}

void MainWindow::_update_nav() {
    const int total = release_total(_alt_ids);
    int confidence = 0;
    if (_release_idx >= 0 && _release_idx < static_cast<int>(_releases.size()))
        confidence = _releases[_release_idx].confidence;
    release_counter_->setText(QStringLiteral("%1/%2  ·  %3%").arg(_release_idx + 1).arg(total).arg(confidence));
    btn_prev_->setEnabled(_release_idx > 0);
    btn_next_->setEnabled(_release_idx < total - 1);
}

void MainWindow::_prev_release() {
    if (alt_pending_ || _release_idx <= 0) return;
    --_release_idx;
    _show_release(_release_idx);
    _update_nav();
}

void MainWindow::_next_release() {
    if (alt_pending_ || _releases.empty()) return;
    const int total = release_total(_alt_ids);
    if (_release_idx >= total - 1) return;
    const int next = _release_idx + 1;
    if (next < static_cast<int>(_releases.size())) {
        _release_idx = next;
        _show_release(_release_idx);
        _update_nav();
        return;
    }
    // The next entry to load is always the one after the last loaded.
    const std::string& id = _alt_ids[_releases.size() - 1];
    btn_prev_->setEnabled(false);
    btn_next_->setEnabled(false);
    status_->setText(QStringLiteral("Cargando release alternativa…"));
    alt_worker.reset();  // a finished one; its answer has been taken
    alt_worker = std::make_unique<AltWorker>(id, _current_path, _fallback_cover, resolve_fn_, generation_);
    connect(alt_worker.get(), &AltWorker::done, this, &MainWindow::_on_alt_done);
    alt_pending_ = true;
    alt_worker->start();
}

void MainWindow::_on_alt_done(const lookup::AlternativeRelease& record) {
    auto* from = qobject_cast<AltWorker*>(sender());
    // An answer for a file that has since left the screen is dropped.
    if (!from || from != alt_worker.get() || from->generation() != generation_ || !alt_pending_) return;
    alt_pending_ = false;
    status_->clear();
    _releases.push_back(release_entry(record, from->cover_data, from->cover_image));
    _release_idx = static_cast<int>(_releases.size()) - 1;
    _show_release(_release_idx);
    _update_nav();
}

// The worker of a file that is leaving the screen: disconnected, so its
// answer reaches nobody, and left to end on its own. As a child of the
// window it is waited for if the window closes first.
void MainWindow::_retire_alt_worker() {
    alt_pending_ = false;
    if (!alt_worker) return;
    alt_worker->disconnect(this);
    if (!alt_worker->isRunning()) {
        alt_worker.reset();
        return;
    }
    // Its answer would be dropped: it stops at once and ends on its own.
    AltWorker* retired = alt_worker.release();
    retired->request_stop();
    retired->setParent(this);
    connect(retired, &QThread::finished, retired, &QObject::deleteLater);
    if (retired->isFinished()) retired->deleteLater();
}

}  // namespace pellora
