// Filling the report: part by part while the lookup runs (each panel says
// "calculando…" until its part of the record arrives), then as a whole from
// the finished record. A file that could not be read at all gets an error
// panel instead of a report.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>

#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/file_error_panel.h"
#include "pellora/pictures/image_display.h"
#include "pellora/pictures/picture_views.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/shell/main_window.h"
#include "pellora/report/notes_list.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "pellora/look/qt_text.h"
#include "pellora/report/record_facts.h"
#include "pellora/report/report_text.h"
#include "pellora/look/text_format.h"
#include "pellora/look/qt_text.h"

namespace pellora {
namespace {

using lookup::Section;

// The section's value serves as a mask in seen_, so each Section needs a bit of its own for the
// tests on seen_ to tell them apart.
unsigned bit(Section section) { return static_cast<unsigned>(section); }

// The file's own pressing as the comparisons table lists it; `dr` stands
// in for a DR not measured yet.
CurrentPressing current_of(const lookup::LookupResult& record, const std::string& dr) {
    // Fields the record lacks become empty strings, and the DR comes from the caller because it
    // may still be on its way.
    CurrentPressing current;
    current.dr = dr;
    current.year = record.year.value_or("");
    current.label = record.label.value_or("");
    current.country = record.country.value_or("");
    current.media = record.media.value_or("");
    current.catno = record.catno.value_or("");
    return current;
}

SpectrogramPictures spectrogram_pictures(const lookup::LookupResult& record, const QImage& standard,
                                         const QImage& full_band) {
    SpectrogramPictures pictures;
    pictures.standard = standard;
    pictures.standard_range = record.spectrogram_db_range;
    // The rate decides whether there is a full-band picture: without it the image passed in is
    // ignored and the full-band fields keep their defaults.
    if (record.spectrogram_full_band_rate) {
        pictures.full_band = full_band;
        pictures.full_band_range = record.spectrogram_full_band_db_range;
        pictures.full_band_rate = *record.spectrogram_full_band_rate;
    }
    return pictures;
}

QString pending_html() {
    return QStringLiteral("<span style=\"color:%1; font-style:italic;\">%2</span>")
        .arg(MUTED, QString::fromUtf8(PENDING_TEXT));
}

// Lets Qt parse the markup, so tags go and escaped characters come back as themselves in the
// copied report.
QString plain_of_html(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText().trimmed();
}

}  // namespace

// Empties every part and also undoes _show_file_error: the error panel is hidden and the report
// shown again. That is why _show_file_error calls this first and hides the report afterwards.
void MainWindow::_clear_report() {
    release_->clear_report();
    dr_badge_->set_dr(std::nullopt);
    comparisons_->set_data({}, std::nullopt);
    loudness_->reset();
    waveform_->set_image(QByteArray());
    spectrogram_->set_pictures({});
    interpretation_->clear();
    interpretation_->hide();
    notes_->set_notes({});
    file_error_->hide();
    report_->show();
}

// Puts the parts into their waiting state. Each section that arrives replaces its own, and
// _end_pending clears what is left if the lookup stops early.
void MainWindow::_show_pending() {
    release_->show_pending();
    dr_badge_->set_pending();
    comparisons_->set_pending();
    loudness_->set_pending();
    waveform_->set_pending();
    spectrogram_->set_pending();
    interpretation_->setText(pending_html());
    interpretation_->show();
}

// Used after a stop: parts whose bit is set in seen_ keep what they show, the others go from
// "calculando…" to empty. The interpretation has no section of its own and is filled only by
// _on_done, so here it can only be waiting text.
void MainWindow::_end_pending() {
    release_->end_pending();
    if (!(seen_ & bit(Section::dr))) dr_badge_->set_dr(std::nullopt);
    if (!(seen_ & bit(Section::comparisons))) comparisons_->set_data({}, std::nullopt);
    if (!(seen_ & bit(Section::loudness))) loudness_->reset();
    if (!(seen_ & bit(Section::waveform))) waveform_->set_image(QByteArray());
    if (!(seen_ & bit(Section::spectrogram))) spectrogram_->set_pictures({});
    interpretation_->clear();
    interpretation_->hide();
}

// The DR badge once the DR is measured, its deviation and the comparisons
// panel once the other pressings are known, whichever comes first.
void MainWindow::_fill_dr_and_comparisons(const lookup::LookupResult& record) {
    const bool have_dr = seen_ & bit(Section::dr);
    const bool have_comparisons = seen_ & bit(Section::comparisons);
    // Until the comparisons are in, the badge gets an empty list. When they come, this runs again
    // and the badge is set anew with the real one.
    if (have_dr) dr_badge_->set_dr(record.dr, have_comparisons ? record.dr_comparisons : std::vector<lookup::PressingEntry>{});
    if (have_comparisons)
        comparisons_->set_data(record.dr_comparisons,
                               current_of(record, have_dr ? record.dr.value_or("") : std::string("…")));
}

void MainWindow::_fill_loudness(const lookup::LookupResult& record) {
    loudness_->set_data(record.peak_dbfs, record.rms_db, record.lufs, record.true_peak);
    loudness_->set_lra(record.lra);
}

// The order matters: _clear_report empties the notes and shows the report, so the report is hidden
// and the notes are set after it. The reason is left out of the notes because the error panel
// already shows it.
void MainWindow::_show_file_error(const lookup::LookupResult& record) {
    _clear_report();
    report_->hide();
    const std::string reason = record.file_error.value_or("");
    const QString path = release_->path_label()->full_text();
    // The path on show is preferred; the record's own path is used only when that label is empty.
    file_error_->show_error(q(reason), path.isEmpty() ? q(record.path) : path);
    notes_->set_notes(record.notes, reason);
}

void MainWindow::_on_section(const SectionUpdate& update) {
    // Drops updates that do not come from the current worker, and those that still arrive after
    // the user asked to stop.
    if (sender() != worker.get() || stopping_) return;
    const lookup::LookupResult& record = update.record;
    // Marked before the part is filled, because _fill_dr_and_comparisons reads seen_ to learn what
    // this very update brought.
    seen_ |= bit(update.section);
    if (record.file_error) return _show_file_error(record);
    notes_->set_notes(record.notes);
    switch (update.section) {
    case Section::file:
        release_->fill_file(record, update.cover_data, update.cover_image);
        break;
    case Section::identification:
        // The pipeline's release; the alternatives can be stepped through
        // once the whole report is in.
        release_->show_identification(record, update.cover_data, update.cover_image);
        break;
    // Both sections lead to the same method, since the badge and the table each use data from the
    // other and either may arrive first.
    case Section::dr:
    case Section::comparisons:
        _fill_dr_and_comparisons(record);
        break;
    case Section::loudness:
        _fill_loudness(record);
        break;
    case Section::waveform:
        waveform_->set_picture(update.picture);
        break;
    case Section::spectrogram:
        spectrogram_->set_pictures(spectrogram_pictures(record, update.picture, update.full_band_picture));
        break;
    case Section::provenance:
        release_->set_provenance(record);
        break;
    case Section::finished:
        break;  // the whole record follows with `done`
    }
}

void MainWindow::_on_progress(const QString& stage, int permille) {
    if (sender() != worker.get() || stopping_) return;
    // A negative share means that it is not known: the status line then has no percentage and both
    // bars switch to Qt's busy look, the range 0 to 0.
    _set_status(q(progress_line(stage.toStdString(), permille >= 0 ? std::optional<int>(permille) : std::nullopt)));
    for (QProgressBar* bar : {progress_, pin_progress_}) {
        if (permille >= 0) {
            // With a range of 0 to 1000 the value is the share in thousandths itself, so 425 fills
            // 42.5 % of the bar.
            bar->setRange(0, 1000);
            bar->setValue(permille);
        } else {
            bar->setRange(0, 0);
        }
    }
}

void MainWindow::_on_done(const lookup::LookupResult& record) {
    if (sender() != worker.get()) return;
    // A lookup that finished just as the user stopped it is treated as stopped, so the report
    // keeps only the parts already on show.
    if (stopping_) return _on_stopped();
    _set_status(QString());
    if (record.file_error) {
        _show_file_error(record);
        emit report_ready();
        return;
    }
    const RateFacts facts = rate_facts(record);
    // The finished record fills the parts again, whatever the sections brought before. A DR that
    // is still missing is now final, so the table gets an empty string instead of "…".
    dr_badge_->set_dr(record.dr, record.dr_comparisons);
    comparisons_->set_data(record.dr_comparisons, current_of(record, record.dr.value_or("")));
    _fill_loudness(record);
    waveform_->set_picture(worker->waveform_image);
    spectrogram_->set_pictures(
        spectrogram_pictures(record, worker->spectrogram_image, worker->spectrogram_full_band_image));
    // The time axes need the file's length, as the lookup read it from the file.
    waveform_->set_duration(record.duration);
    spectrogram_->set_duration(record.duration);
    spectrogram_->set_provenance(record.provenance, facts.rate_hz);

    // The text is escaped before it goes into the markup, so a "<" in it is shown and not read as
    // a tag. An empty text also removes the waiting line.
    if (!record.interpretation.empty()) {
        interpretation_->setText(QStringLiteral("<div style=\"line-height:150%;\">") +
                                 q(html_escape(record.interpretation)) + QStringLiteral("</div>"));
        interpretation_->show();
    } else {
        interpretation_->clear();
        interpretation_->hide();
    }
    notes_->set_notes(record.notes);

    release_->show_result(record, worker->cover_data, worker->cover_image);
    // Sent last, once every part is filled, so that a receiver calling report_text() gets the
    // complete report.
    emit report_ready();
}

// Reads the widgets and not a record, so the copy matches what the window shows, even halfway
// through a lookup. After a file error the report is hidden and the error panel's text takes its
// place.
QString MainWindow::report_text() const {
    QStringList parts;
    parts << release_->plain_text();
    // isVisibleTo asks whether the part would show if the window did, so the result is the same
    // while the window itself is hidden.
    if (report_->isVisibleTo(this)) {
        QString dr = QStringLiteral("Dynamic Range: ") + dr_badge_->value_label()->text();
        if (dr_badge_->deviation_label()->isVisibleTo(this))
            dr += QStringLiteral("  (") + plain_of_html(dr_badge_->deviation_label()->text()) + QStringLiteral(")");
        parts << dr;
        if (comparisons_->isVisibleTo(this)) parts << comparisons_->plain_text();
        parts << loudness_->plain_text();
        if (interpretation_->isVisibleTo(this))
            parts << QStringLiteral("Interpretación técnica\n") + plain_of_html(interpretation_->text());
    }
    if (file_error_->isVisibleTo(this)) parts << file_error_->plain_text();
    if (notes_->isVisibleTo(this)) parts << notes_->text();
    return parts.join(QStringLiteral("\n\n")) + QLatin1Char('\n');
}

}  // namespace pellora
