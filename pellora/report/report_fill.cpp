// Filling the report: part by part while the lookup runs (each panel says
// "calculando…" until its part of the record arrives), then as a whole from
// the finished record. A file that could not be read at all gets an error
// panel instead of a report.
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/file_error_panel.h"
#include "pellora/pictures/image_display.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/shell/main_window.h"
#include "pellora/report/meta_row.h"
#include "pellora/report/notes_list.h"
#include "pellora/look/palette.h"
#include "pellora/report/progress_line.h"
#include "pellora/report/provenance_badge.h"
#include "pellora/look/text_format.h"
#include "pellora/look/qt_text.h"

namespace pellora {
namespace {

using lookup::Section;

unsigned bit(Section section) { return static_cast<unsigned>(section); }

RateFacts rate_facts(const lookup::LookupResult& record) {
    RateFacts facts;
    if (record.sample_rate) {
        if (const auto* name = std::get_if<std::string>(&*record.sample_rate))
            facts.rate_name = *name;
        else
            facts.rate_hz = std::get<long long>(*record.sample_rate);
    }
    facts.bit_depth = record.bit_depth;
    facts.channels = record.channels;
    return facts;
}

// The file's own pressing as the comparisons table lists it; `dr` stands
// in for a DR not measured yet.
CurrentPressing current_of(const lookup::LookupResult& record, const std::string& dr) {
    CurrentPressing current;
    current.dr = dr;
    current.year = record.year.value_or("");
    current.label = record.label.value_or("");
    current.country = record.country.value_or("");
    current.media = record.media.value_or("");
    current.catno = record.catno.value_or("");
    return current;
}

QString pending_html() {
    return QStringLiteral("<span style=\"color:%1; font-style:italic;\">%2</span>")
        .arg(MUTED, QString::fromUtf8(PENDING_TEXT));
}

}  // namespace

void MainWindow::_clear_report() {
    for (QLabel* l : {title_, artist_, album_, year_, label_, country_, media_, rate_})
        set_meta_value(l, QStringLiteral("—"));
    provenance_->set_provenance(std::nullopt, std::nullopt);
    dr_badge_->set_dr(std::nullopt);
    comparisons_->set_data({}, std::nullopt);
    loudness_->reset();
    cover_->set_cover(QByteArray());
    waveform_->set_image(QByteArray());
    spectrogram_->set_image(QByteArray());
    spectrogram_->set_db_range(std::nullopt);
    interpretation_->clear();
    interpretation_->hide();
    notes_->set_notes({});
    file_error_->hide();
    report_->show();
    btn_prev_->hide();
    btn_next_->hide();
    release_counter_->hide();
}

void MainWindow::_show_pending() {
    for (QLabel* l : {album_, year_, label_, country_, media_, rate_}) set_meta_pending(l);
    dr_badge_->set_pending();
    comparisons_->set_pending();
    loudness_->set_pending();
    waveform_->set_pending();
    spectrogram_->set_pending();
    interpretation_->setText(pending_html());
    interpretation_->show();
    release_counter_->setText(QString::fromUtf8(PENDING_TEXT));
    release_counter_->setStyleSheet(_counter_style(MUTED));
    release_counter_->show();
}

void MainWindow::_fill_titles(const lookup::LookupResult& record) {
    title_->setText(q(or_dash(record.title.value_or(""))));
    set_meta_value(artist_, q(or_dash(record.artist.value_or(""))));
}

// Stream facts, tags and the embedded cover. The release rows show what
// the tags say; the ones they leave empty wait for the identification.
void MainWindow::_fill_file(const lookup::LookupResult& record, const QByteArray& cover, const QImage& cover_image) {
    _fill_titles(record);
    const std::pair<QLabel*, const std::optional<std::string>*> rows[] = {
        {album_, &record.album}, {year_, &record.year}, {country_, &record.country}, {media_, &record.media}};
    for (const auto& [label, value] : rows)
        if (*value && !(*value)->empty()) set_meta_value(label, q(**value));
    if (!record.label.value_or("").empty() || !record.catno.value_or("").empty())
        set_meta_value(label_, q(label_line(record.label.value_or(""), record.catno.value_or(""))));
    set_meta_value(rate_, q(sample_rate_line(rate_facts(record))));
    if (!cover_image.isNull())
        cover_->set_cover_image(cover_image);
    else
        cover_->set_cover(cover);
}

// The DR badge once the DR is measured, its deviation and the comparisons
// panel once the other pressings are known, whichever comes first.
void MainWindow::_fill_dr_and_comparisons(const lookup::LookupResult& record) {
    const bool have_dr = seen_ & bit(Section::dr);
    const bool have_comparisons = seen_ & bit(Section::comparisons);
    if (have_dr) dr_badge_->set_dr(record.dr, have_comparisons ? record.dr_comparisons : std::vector<lookup::PressingEntry>{});
    if (have_comparisons)
        comparisons_->set_data(record.dr_comparisons,
                               current_of(record, have_dr ? record.dr.value_or("") : std::string("…")));
}

void MainWindow::_fill_loudness(const lookup::LookupResult& record) {
    loudness_->set_data(record.peak_dbfs, record.rms_db, record.lufs, record.true_peak);
    loudness_->set_lra(record.lra);
}

void MainWindow::_show_file_error(const lookup::LookupResult& record) {
    _clear_report();
    report_->hide();
    const std::string reason = record.file_error.value_or("");
    file_error_->show_error(q(reason), path_->text().isEmpty() ? q(record.path) : path_->text());
    notes_->set_notes(record.notes, reason);
}

void MainWindow::_on_section(const SectionUpdate& update) {
    if (sender() != worker.get()) return;
    const lookup::LookupResult& record = update.record;
    seen_ |= bit(update.section);
    if (record.file_error) return _show_file_error(record);
    notes_->set_notes(record.notes);
    switch (update.section) {
    case Section::file:
        _fill_file(record, update.cover_data, update.cover_image);
        break;
    case Section::identification:
        // The pipeline's release; the alternatives can be stepped through
        // once the whole report is in.
        _fill_titles(record);
        _show_entry(release_entry(record, update.cover_data, update.cover_image));
        release_counter_->setText(QString::number(record.confidence) + QStringLiteral("%"));
        break;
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
        spectrogram_->set_db_range(record.spectrogram_db_range);
        spectrogram_->set_picture(update.picture);
        break;
    case Section::provenance:
        provenance_->set_provenance(record.provenance, rate_facts(record).rate_hz);
        break;
    case Section::finished:
        break;  // the whole record follows with `done`
    }
}

void MainWindow::_on_progress(const QString& stage, int permille) {
    if (sender() != worker.get()) return;
    status_->setText(q(progress_line(stage.toStdString(), permille >= 0 ? std::optional<int>(permille) : std::nullopt)));
    if (permille >= 0) {
        progress_->setRange(0, 1000);
        progress_->setValue(permille);
    } else {
        progress_->setRange(0, 0);
    }
}

void MainWindow::_on_done(const lookup::LookupResult& record) {
    if (sender() != worker.get()) return;
    status_->clear();
    if (record.file_error) {
        _show_file_error(record);
        emit report_ready();
        return;
    }
    _current_path = record.path;
    _alt_ids = record.alt_release_ids;
    _fallback_cover = worker->cover_data;
    _releases = {release_entry(record, worker->cover_data, worker->cover_image)};
    _release_idx = 0;

    _fill_titles(record);
    const RateFacts facts = rate_facts(record);
    set_meta_value(rate_, q(sample_rate_line(facts)));
    provenance_->set_provenance(record.provenance, facts.rate_hz);

    dr_badge_->set_dr(record.dr, record.dr_comparisons);
    comparisons_->set_data(record.dr_comparisons, current_of(record, record.dr.value_or("")));
    _fill_loudness(record);
    waveform_->set_picture(worker->waveform_image);
    spectrogram_->set_db_range(record.spectrogram_db_range);
    spectrogram_->set_picture(worker->spectrogram_image);
    // The time axes need the file's length, as the lookup read it from the file.
    waveform_->set_duration(record.duration);
    spectrogram_->set_duration(record.duration);
    spectrogram_->set_provenance(record.provenance, facts.rate_hz);

    if (!record.interpretation.empty()) {
        interpretation_->setText(QStringLiteral("<div style=\"line-height:150%;\">") +
                                 q(html_escape(record.interpretation)) + QStringLiteral("</div>"));
        interpretation_->show();
    } else {
        interpretation_->clear();
        interpretation_->hide();
    }
    notes_->set_notes(record.notes);

    _show_release(0);
    _setup_nav(record.confidence);
    emit report_ready();
}

}  // namespace pellora
