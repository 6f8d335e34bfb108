/*
 * Shows one file's cover, metadata rows and release counter, and steps through the alternative
 * releases. The methods for partial facts write to the widgets alone; show_result stores the list
 * that stepping works on. _next_release then loads a missing entry on an AltWorker, and the answer
 * returns through _on_alt_done. Entry 0 of _releases is the record's own release and entry i
 * belongs to _alt_ids[i - 1]. clear forgets all this and raises generation_, so late answers for
 * the former file are recognised.
 */
#include "pellora/release/release_panel.h"

#include <QEvent>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStringList>
#include <QVBoxLayout>
#include <utility>

#include "pellora/look/palette.h"
#include "pellora/look/qt_text.h"
#include "pellora/look/text_format.h"
#include "pellora/release/cover_label.h"
#include "pellora/report/meta_row.h"
#include "pellora/report/progress_line.h"
#include "pellora/report/provenance_badge.h"
#include "pellora/report/record_facts.h"
#include "pellora/report/report_text.h"

namespace pellora {
namespace {

// The record's own release counts as one: three alternatives give 4, and none gives 1, which
// _setup_nav takes as nothing to step through.
int release_total(const std::vector<std::string>& alt_ids) { return 1 + static_cast<int>(alt_ids.size()); }

QString counter_style(const char* colour) { return QStringLiteral("color: %1; font-size: 10px;").arg(colour); }

// Enter and Return press a focused arrow, as Space does.
class EnterClicks : public QObject {
public:
    using QObject::QObject;
    // Returning true swallows Enter even when the button is disabled and no click follows, so the
    // key does not travel on to the parent widgets.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        if (auto* button = qobject_cast<QPushButton*>(watched); button && button->isEnabled()) button->click();
        return true;
    }
};

}  // namespace

// The last % has no digit after it, so arg leaves it alone: 86 gives "86 %" at the end.
QString confidence_tooltip(int confidence) {
    return QStringLiteral("Confianza de la identificación: %1 %").arg(confidence);
}

ReleasePanel::ReleasePanel(ResolveFn resolve_fn, QWidget* parent) : QWidget(parent), resolve_fn_(std::move(resolve_fn)) {
    auto* top = new QHBoxLayout(this);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(24);

    // The cover, and under it the navigation row.
    auto* cover_column = new QVBoxLayout();
    cover_column->setSpacing(4);
    cover_ = new CoverLabel();
    cover_column->addWidget(cover_);
    auto* nav = new QHBoxLayout();
    nav->setSpacing(4);
    const QString nav_style = QStringLiteral(
                                  "QPushButton { background-color: %1; color: %2; border: 1px solid %3; "
                                  "border-radius: 4px; font-size: 11px; padding: 0px; }"
                                  "QPushButton:hover { color: %4; background-color: %3; }"
                                  "QPushButton:focus { color: %4; border-color: %4; }"
                                  "QPushButton:disabled { color: %5; border-color: %5; }")
                                  .arg(PANEL, MUTED, BORDER, ACCENT, BG);
    btn_prev_ = new QPushButton(QStringLiteral("◀"));
    btn_next_ = new QPushButton(QStringLiteral("▶"));
    btn_prev_->setToolTip(QStringLiteral("Release anterior de las que pueden ser esta grabación"));
    btn_next_->setToolTip(QStringLiteral("Siguiente release de las que pueden ser esta grabación"));
    btn_prev_->setAccessibleName(QStringLiteral("Release anterior"));
    btn_next_->setAccessibleName(QStringLiteral("Release siguiente"));
    auto* enter = new EnterClicks(this);
    for (QPushButton* b : {btn_prev_, btn_next_}) {
        b->setFixedSize(32, 24);
        b->setStyleSheet(nav_style);
        b->setFocusPolicy(Qt::StrongFocus);
        b->installEventFilter(enter);
        // Hidden explicitly, so that showing the panel does not bring the arrows up; _setup_nav
        // shows them when there is a choice.
        b->hide();
    }
    release_counter_ = new QLabel();
    release_counter_->setTextFormat(Qt::PlainText);
    release_counter_->setAlignment(Qt::AlignCenter);
    // Wide enough for "10/11  ·  100%", so the arrows stay put while stepping.
    release_counter_->setMinimumWidth(96);
    release_counter_->setStyleSheet(counter_style(MUTED));
    connect(btn_prev_, &QPushButton::clicked, this, &ReleasePanel::_prev_release);
    connect(btn_next_, &QPushButton::clicked, this, &ReleasePanel::_next_release);
    nav->addStretch();
    nav->addWidget(btn_prev_);
    nav->addWidget(release_counter_);
    nav->addWidget(btn_next_);
    nav->addStretch();
    cover_column->addLayout(nav);
    cover_column->addStretch();
    top->addLayout(cover_column);

    // The metadata block.
    auto* meta = new QVBoxLayout();
    meta->setSpacing(10);
    meta->addStretch();
    title_ = new ReportText(QStringLiteral("—"));
    QFont title_font = title_->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title_->setFont(title_font);
    meta->addWidget(title_);
    meta->addSpacing(4);
    // A row holds the address of a member because the labels do not exist yet: the loop creates
    // them and stores them through it. The same address tells the rate row from the others.
    struct Row {
        const char* caption;
        ReportText** value;
    };
    // plain_text repeats these captions in the same order, so a change here belongs there too.
    const Row rows[] = {{"Artista", &artist_}, {"Álbum", &album_},  {"Año", &year_},
                        {"Sello", &label_},    {"País", &country_}, {"Soporte", &media_},
                        {"Archivo", &file_},   {"Sample rate", &rate_}};
    provenance_ = new ProvenanceBadge();
    for (const Row& row : rows) {
        *row.value = new ReportText(QStringLiteral("—"));
        // A long tag takes three lines at most; the tooltip has it whole.
        (*row.value)->set_max_lines(3);
        QHBoxLayout* line = meta_row(QString::fromUtf8(row.caption), *row.value);
        if (row.value == &rate_) {
            // The provenance badge right after the stream facts, which keep
            // the one line they need while it fits.
            line->setStretchFactor(rate_, 0);
            line->addSpacing(8);
            line->addWidget(provenance_, 0, Qt::AlignVCenter);
            line->addStretch(1);
        }
        meta->addLayout(line);
    }
    // The hints have to wait for the loop above, which creates file_ and rate_.
    file_->set_hint(QStringLiteral("Formato del archivo y su tamaño en MB"));
    rate_->set_hint(QStringLiteral("Frecuencia de muestreo, resolución y canales del audio"));
    meta->addSpacing(4);
    path_ = new ReportText();
    path_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));
    meta->addWidget(path_);
    meta->addStretch();
    // The stretch gives spare width to the text; the cover column keeps its own.
    top->addLayout(meta, 1);
}

ReleasePanel::~ReleasePanel() {
    // The connection is cut before the wait, so an answer given during it does not call into a
    // panel that is being destroyed.
    if (alt_worker) {
        alt_worker->disconnect(this);
        alt_worker.reset();  // stops the resolution and waits for its end
    }
    // Retired workers are children: QObject waits for them.
}

// Forgets the file itself as well as its report. With _releases empty, _next_release returns at
// once until show_result fills the list again.
void ReleasePanel::clear() {
    clear_report();
    set_meta_value(file_, QStringLiteral("—"));
    path_->set_text(QString());
    _releases.clear();
    _release_idx = 0;
    _alt_ids.clear();
    _current_path.clear();
    _fallback_cover.clear();
    // Whatever is still being resolved belongs to the file that is leaving.
    ++generation_;
    _retire_alt_worker();
}

// Leaves the file line, the path and the release lists as they are. The counter is hidden with its
// old text still in it, which is why plain_text asks for visibility too.
void ReleasePanel::clear_report() {
    title_->set_text(QStringLiteral("—"));
    for (ReportText* l : {artist_, album_, year_, label_, country_, media_, rate_}) set_meta_value(l, QStringLiteral("—"));
    provenance_->set_provenance(std::nullopt, std::nullopt);
    cover_->set_cover(QByteArray());
    btn_prev_->hide();
    btn_next_->hide();
    release_counter_->hide();
    release_counter_->setToolTip(QString());
}

// Title, artist and file line are not marked as pending. The counter gets no confidence here, so
// its tooltip is emptied.
void ReleasePanel::show_pending() {
    for (ReportText* l : {album_, year_, label_, country_, media_, rate_}) set_meta_pending(l);
    _set_counter(QString::fromUtf8(PENDING_TEXT), MUTED, std::nullopt);
    release_counter_->show();
}

// Goes by the text, so a field filled in meanwhile keeps its value: with the year known and the
// country still pending, just the country turns into a dash.
void ReleasePanel::end_pending() {
    const QString pending = QString::fromUtf8(PENDING_TEXT);
    for (ReportText* l : {album_, year_, label_, country_, media_, rate_})
        if (l->full_text() == pending) set_meta_value(l, QStringLiteral("—"));
    if (release_counter_->text() == pending) {
        release_counter_->clear();
        release_counter_->hide();
    }
}

void ReleasePanel::set_path(const QString& path) { path_->set_text(path); }

void ReleasePanel::set_file_line(const QString& line) { set_meta_value(file_, line); }

// A missing value and an empty one are treated alike: both reach or_dash as an empty string.
void ReleasePanel::fill_titles(const lookup::LookupResult& record) {
    title_->set_text(q(or_dash(record.title.value_or(""))));
    set_meta_value(artist_, q(or_dash(record.artist.value_or(""))));
}

// Writes the album, year, country, media and label rows just where the record has something, so a
// pending mark stays on the rest. _show_entry, in contrast, overwrites these rows with dashes as
// well.
void ReleasePanel::fill_file(const lookup::LookupResult& record, const QByteArray& cover, const QImage& cover_image) {
    fill_titles(record);
    const std::pair<ReportText*, const std::optional<std::string>*> rows[] = {
        {album_, &record.album}, {year_, &record.year}, {country_, &record.country}, {media_, &record.media}};
    for (const auto& [label, value] : rows)
        if (*value && !(*value)->empty()) set_meta_value(label, q(**value));
    // Either the label or the catalogue number is enough to fill the row.
    if (!record.label.value_or("").empty() || !record.catno.value_or("").empty())
        set_meta_value(label_, q(label_line(record.label.value_or(""), record.catno.value_or(""))));
    set_meta_value(rate_, q(sample_rate_line(rate_facts(record))));
    // An image decoded beforehand is preferred; otherwise set_cover decodes the bytes here, on the
    // calling thread.
    if (!cover_image.isNull())
        cover_->set_cover_image(cover_image);
    else
        cover_->set_cover(cover);
}

void ReleasePanel::show_identification(const lookup::LookupResult& record, const QByteArray& cover,
                                       const QImage& cover_image) {
    // The entry is shown without being stored in _releases, so this does not make stepping
    // possible; show_result does. The null colour below keeps the one _show_entry has just set.
    fill_titles(record);
    _show_entry(release_entry(record, cover, cover_image));
    _set_counter(QString::number(record.confidence) + QStringLiteral("%"), nullptr, record.confidence);
}

void ReleasePanel::set_provenance(const lookup::LookupResult& record) {
    provenance_->set_provenance(record.provenance, rate_facts(record).rate_hz);
}

// Starts the list afresh with the record's own release. It neither raises generation_ nor retires
// a worker, so clear has to come first when the file changes.
void ReleasePanel::show_result(const lookup::LookupResult& record, const QByteArray& cover, const QImage& cover_image) {
    _current_path = record.path;
    _alt_ids = record.alt_release_ids;
    _fallback_cover = cover;
    _releases = {release_entry(record, cover, cover_image)};
    _release_idx = 0;
    fill_titles(record);
    set_meta_value(rate_, q(sample_rate_line(rate_facts(record))));
    set_provenance(record);
    // Has to precede _setup_nav: _show_entry colours a confidence of 0 MUTED, and _setup_nav
    // replaces that with the confidence colour when there are no alternatives.
    _show_release(0);
    _setup_nav(record.confidence);
}

// Uses full_text, so a tag cut to three lines on screen is copied whole. isVisibleTo(this) ignores
// whether the panel itself is on screen, so the text comes out the same on a hidden tab.
QString ReleasePanel::plain_text() const {
    QStringList lines;
    lines << title_->full_text();
    const std::pair<const char*, const ReportText*> rows[] = {
        {"Artista", artist_}, {"Álbum", album_},  {"Año", year_},    {"Sello", label_},
        {"País", country_},   {"Soporte", media_}, {"Archivo", file_}, {"Sample rate", rate_}};
    for (const auto& [caption, value] : rows) {
        QString line = QString::fromUtf8(caption) + QStringLiteral(": ") + value->full_text();
        if (value == rate_ && provenance_->isVisibleTo(this))
            line += QStringLiteral("  ·  ") + provenance_->text();
        lines << line;
    }
    if (release_counter_->isVisibleTo(this) && !release_counter_->text().isEmpty())
        lines << QStringLiteral("Release: ") + release_counter_->text();
    if (!path_->full_text().isEmpty()) lines << path_->full_text();
    return lines.join(QLatin1Char('\n'));
}

// The counter's text and colour; its tooltip explains the percentage.
void ReleasePanel::_set_counter(const QString& text, const char* colour, std::optional<int> confidence) {
    release_counter_->setText(text);
    // A null colour keeps the present style, for callers that have been through _show_entry first.
    if (colour) release_counter_->setStyleSheet(counter_style(colour));
    QString tip;
    if (confidence) {
        tip = confidence_tooltip(*confidence);
        const int total = release_total(_alt_ids);
        // With _release_idx 1 and three alternatives this reads "Release 2 de 4". Before
        // show_result the list is empty and the line is left out.
        if (total > 1 && !_releases.empty())
            tip += QStringLiteral("\nRelease %1 de %2 que pueden ser esta grabación (◀ ▶ para ver las demás)")
                       .arg(_release_idx + 1)
                       .arg(total);
    }
    release_counter_->setToolTip(tip);
}

void ReleasePanel::_show_release(int index) {
    // An alternative that is not loaded yet has no entry, so its index changes nothing on screen.
    if (index < 0 || index >= static_cast<int>(_releases.size())) return;
    _show_entry(_releases[index]);
}

// The metadata block, cover and counter colour of one release.
void ReleasePanel::_show_entry(const ReleaseEntry& entry) {
    // Fields without a value are written as well, so nothing of the release shown before remains.
    // Title and artist stay untouched while stepping.
    set_meta_value(album_, q(or_dash(entry.album)));
    set_meta_value(year_, q(or_dash(entry.year)));
    set_meta_value(country_, q(or_dash(entry.country)));
    set_meta_value(media_, q(or_dash(entry.media)));
    set_meta_value(label_, q(label_line(entry.label, entry.catno)));
    if (!entry.cover_image.isNull())
        cover_->set_cover_image(entry.cover_image);
    else
        cover_->set_cover(entry.cover_data);
    release_counter_->setStyleSheet(counter_style(entry.confidence > 0 ? confidence_color(entry.confidence) : MUTED));
}

// After a lookup: with alternatives on offer, arrows and "1/N  ·  C%";
// without, the confidence alone in its band (0 % in RED).
void ReleasePanel::_setup_nav(int confidence) {
    // Needed because clear_report hides the counter.
    release_counter_->show();
    if (release_total(_alt_ids) > 1) {
        btn_prev_->show();
        btn_next_->show();
        _update_nav();
        return;
    }
    btn_prev_->hide();
    btn_next_->hide();
    _set_counter(QString::number(confidence) + QStringLiteral("%"), confidence_color(confidence), confidence);
}

void ReleasePanel::_update_nav() {
    // The total includes alternatives not loaded yet, so the next arrow stays enabled before their
    // data is there. The first of four at 92 gives "1/4  ·  92%".
    const int total = release_total(_alt_ids);
    int confidence = 0;
    if (_release_idx >= 0 && _release_idx < static_cast<int>(_releases.size()))
        confidence = _releases[_release_idx].confidence;
    _set_counter(QStringLiteral("%1/%2  ·  %3%").arg(_release_idx + 1).arg(total).arg(confidence), nullptr, confidence);
    // A focused arrow that is about to be disabled hands the focus to the other.
    const bool prev = _release_idx > 0, next = _release_idx < total - 1;
    if (btn_next_->hasFocus() && !next && prev) btn_prev_->setFocus(Qt::TabFocusReason);
    if (btn_prev_->hasFocus() && !prev && next) btn_next_->setFocus(Qt::TabFocusReason);
    btn_prev_->setEnabled(prev);
    btn_next_->setEnabled(next);
}

void ReleasePanel::_prev_release() {
    // Stepping is blocked while an answer is awaited, because _on_alt_done moves the index to the
    // new last entry. Earlier entries are already loaded, so going back needs no worker.
    if (alt_pending_ || _release_idx <= 0) return;
    --_release_idx;
    _show_release(_release_idx);
    _update_nav();
}

void ReleasePanel::_next_release() {
    // The empty check also keeps _releases.size() - 1 below from wrapping round.
    if (alt_pending_ || _releases.empty()) return;
    const int total = release_total(_alt_ids);
    if (_release_idx >= total - 1) return;
    const int next = _release_idx + 1;
    // Already loaded entries are shown at once, without a worker.
    if (next < static_cast<int>(_releases.size())) {
        _release_idx = next;
        _show_release(_release_idx);
        _update_nav();
        return;
    }
    // The next entry to load is always the one after the last loaded.
    const std::string& id = _alt_ids[_releases.size() - 1];
    // Disabled arrows lose the focus; it comes back when the answer arrives.
    refocus_nav_ = btn_prev_->hasFocus() || btn_next_->hasFocus();
    btn_prev_->setEnabled(false);
    btn_next_->setEnabled(false);
    emit status(QStringLiteral("Cargando release alternativa…"));
    alt_worker.reset();  // a finished one; its answer has been taken
    // The worker carries the current generation_, which _on_alt_done compares with the panel's
    // when the answer comes.
    alt_worker = std::make_unique<AltWorker>(id, _current_path, _fallback_cover, resolve_fn_, generation_);
    connect(alt_worker.get(), &AltWorker::done, this, &ReleasePanel::_on_alt_done);
    // The connection and this flag are in place before the thread starts, since _on_alt_done drops
    // an answer that finds the flag unset.
    alt_pending_ = true;
    alt_worker->start();
}

void ReleasePanel::_on_alt_done(const lookup::AlternativeRelease& record) {
    // The sender must be the worker now held in alt_worker, with the present generation, and an
    // answer must be awaited; otherwise the lists stay as they are.
    auto* from = qobject_cast<AltWorker*>(sender());
    // An answer for a file that has since left the screen is dropped.
    if (!from || from != alt_worker.get() || from->generation() != generation_ || !alt_pending_) return;
    alt_pending_ = false;
    emit status(QString());
    // Appending keeps _releases in the order of _alt_ids, because one request runs at a time. The
    // worker is still owned by alt_worker, so its cover can be read here.
    _releases.push_back(release_entry(record, from->cover_data, from->cover_image));
    _release_idx = static_cast<int>(_releases.size()) - 1;
    _show_release(_release_idx);
    _update_nav();
    // Comes after _update_nav, since a disabled button does not take the focus. On the last
    // release the next arrow is disabled and the previous one gets it.
    if (std::exchange(refocus_nav_, false)) (btn_next_->isEnabled() ? btn_next_ : btn_prev_)->setFocus(Qt::OtherFocusReason);
}

// The worker of a file that is leaving the screen: disconnected, so its
// answer reaches nobody, asked to stop, and left to end on its own. As a
// child of the panel it is waited for if the panel goes first.
void ReleasePanel::_retire_alt_worker() {
    alt_pending_ = false;
    refocus_nav_ = false;
    if (!alt_worker) return;
    alt_worker->disconnect(this);
    // A worker that is not running can be deleted at once, without making the GUI wait.
    if (!alt_worker->isRunning()) {
        alt_worker.reset();
        return;
    }
    // Ownership passes from the unique_ptr to the panel as QObject parent, so the worker has one
    // owner and a new one can take its place in alt_worker.
    AltWorker* retired = alt_worker.release();
    retired->request_stop();
    retired->setParent(this);
    connect(retired, &QThread::finished, retired, &QObject::deleteLater);
    // The thread may have ended before the connection was made, and then finished would not
    // arrive. If both paths call deleteLater, the object is still deleted once.
    if (retired->isFinished()) retired->deleteLater();
}

}  // namespace pellora
