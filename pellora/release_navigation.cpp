// Stepping through the alternative releases of the file on show: the "◀" /
// "▶" buttons under the cover and the counter between them.
//
// The pipeline's own release is entry 0 of `releases_`; the alternatives in
// `alt_ids_` are resolved one at a time, on demand, on an `AltWorker`
// thread, and each resolved one is kept for as long as the file is on show.
// Only the metadata block, the cover and the counter change; DR, loudness,
// pictures, comparisons and interpretation belong to the file.
#include <QPushButton>

#include "pellora/cover_label.h"
#include "pellora/main_window.h"
#include "pellora/meta_row.h"
#include "pellora/palette.h"
#include "pellora/text_format.h"

namespace pellora {
namespace {

QString q(const std::string& text) { return QString::fromStdString(text); }

int release_total(const std::vector<std::string>& alt_ids) { return 1 + static_cast<int>(alt_ids.size()); }

}  // namespace

QString MainWindow::_counter_style(const char* colour) {
    return QStringLiteral("color: %1; font-size: 10px;").arg(colour);
}

void MainWindow::_show_release(int index) {
    if (index < 0 || index >= static_cast<int>(releases_.size())) return;
    _show_entry(releases_[index]);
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
    if (release_total(alt_ids_) > 1) {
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
    const int total = release_total(alt_ids_);
    int confidence = 0;
    if (release_idx_ >= 0 && release_idx_ < static_cast<int>(releases_.size()))
        confidence = releases_[release_idx_].confidence;
    release_counter_->setText(QStringLiteral("%1/%2  ·  %3%").arg(release_idx_ + 1).arg(total).arg(confidence));
    btn_prev_->setEnabled(release_idx_ > 0);
    btn_next_->setEnabled(release_idx_ < total - 1);
}

void MainWindow::_prev_release() {
    if (alt_pending_ || release_idx_ <= 0) return;
    --release_idx_;
    _show_release(release_idx_);
    _update_nav();
}

void MainWindow::_next_release() {
    if (alt_pending_ || releases_.empty()) return;
    const int total = release_total(alt_ids_);
    if (release_idx_ >= total - 1) return;
    const int next = release_idx_ + 1;
    if (next < static_cast<int>(releases_.size())) {
        release_idx_ = next;
        _show_release(release_idx_);
        _update_nav();
        return;
    }
    // The next entry to load is always the one after the last loaded.
    const std::string& id = alt_ids_[releases_.size() - 1];
    btn_prev_->setEnabled(false);
    btn_next_->setEnabled(false);
    status_->setText(QStringLiteral("Cargando release alternativa…"));
    alt_worker_.reset();  // a finished one; its answer has been taken
    alt_worker_ = std::make_unique<AltWorker>(id, current_path_, fallback_cover_, resolve_fn_, generation_);
    connect(alt_worker_.get(), &AltWorker::done, this, &MainWindow::_on_alt_done);
    alt_pending_ = true;
    alt_worker_->start();
}

void MainWindow::_on_alt_done(const lookup::AlternativeRelease& record) {
    auto* from = qobject_cast<AltWorker*>(sender());
    // An answer for a file that has since left the screen is dropped.
    if (!from || from != alt_worker_.get() || from->generation() != generation_ || !alt_pending_) return;
    alt_pending_ = false;
    status_->clear();
    releases_.push_back(release_entry(record, from->cover_data, from->cover_image));
    release_idx_ = static_cast<int>(releases_.size()) - 1;
    _show_release(release_idx_);
    _update_nav();
}

// The worker of a file that is leaving the screen: disconnected, so its
// answer reaches nobody, and left to end on its own. As a child of the
// window it is waited for if the window closes first.
void MainWindow::_retire_alt_worker() {
    alt_pending_ = false;
    if (!alt_worker_) return;
    alt_worker_->disconnect(this);
    if (!alt_worker_->isRunning()) {
        alt_worker_.reset();
        return;
    }
    AltWorker* retired = alt_worker_.release();
    retired->setParent(this);
    connect(retired, &QThread::finished, retired, &QObject::deleteLater);
    if (retired->isFinished()) retired->deleteLater();
}

}  // namespace pellora
