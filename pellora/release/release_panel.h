// The top of the report: the cover with the release navigation under it
// ("◀", the counter, "▶") and the metadata block beside it (title, the
// eight caption/value rows, the provenance badge, the path).
//
// The panel keeps the navigation's state. The pipeline's own release is
// entry 0 of `_releases`; the alternatives in `_alt_ids` are resolved one at
// a time, on demand, on an `AltWorker` thread, and each resolved one is kept
// for as long as the file is on show. Only the metadata block, the cover and
// the counter change while stepping; the rest of the report belongs to the
// file.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "pellora/report/report_text.h"
#include "pellora/workers/alt_worker.h"

namespace pellora {

class CoverLabel;
class ProvenanceBadge;

// One release as the metadata block shows it.
struct ReleaseEntry {
    std::string album;
    std::string year;
    std::string label;
    std::string country;
    std::string media;
    std::string catno;
    QByteArray cover_data;
    QImage cover_image;  // decoded cover_data, when known
    int confidence = 0;
};

// The entry of a release as a record tells it (the lookup's own result or
// a resolved alternative), with the cover given.
template <typename Record>
ReleaseEntry release_entry(const Record& record, const QByteArray& cover_data, const QImage& cover_image) {
    ReleaseEntry entry;
    entry.album = record.album.value_or("");
    entry.year = record.year.value_or("");
    entry.label = record.label.value_or("");
    entry.country = record.country.value_or("");
    entry.media = record.media.value_or("");
    entry.catno = record.catno.value_or("");
    entry.cover_data = cover_data;
    entry.cover_image = cover_image;
    entry.confidence = record.confidence;
    return entry;
}

// "Confianza de la identificación: 87 %".
QString confidence_tooltip(int confidence);

class ReleasePanel : public QWidget {
    Q_OBJECT
public:
    // `resolve_fn` defaults to the pipeline's alternative-release resolution.
    explicit ReleasePanel(ResolveFn resolve_fn = {}, QWidget* parent = nullptr);
    // Waits for a running resolution (every request in it has a time limit).
    ~ReleasePanel() override;

    // The file leaves: every row back to "—" (the path and "Archivo" rows
    // too), the placeholder cover, no counter or arrows, no releases; an
    // alternative still being resolved is dropped.
    void clear();
    // The same, keeping the path and "Archivo" rows (a lookup that failed).
    void clear_report();
    // A lookup has started: the rows it fills later say "calculando…".
    void show_pending();
    // A stopped lookup: the rows still saying "calculando…" go back to "—".
    void end_pending();
    void set_path(const QString& path);
    void set_file_line(const QString& line);

    // Parts of the record as the lookup learns them.
    void fill_titles(const lookup::LookupResult& record);
    // Stream facts, tags and the embedded cover: the release rows show what
    // the tags say; the ones they leave empty wait for the identification.
    void fill_file(const lookup::LookupResult& record, const QByteArray& cover, const QImage& cover_image);
    // The pipeline's release, before the alternatives can be stepped through.
    void show_identification(const lookup::LookupResult& record, const QByteArray& cover, const QImage& cover_image);
    void set_provenance(const lookup::LookupResult& record);
    // The finished record: its release becomes entry 0 and the navigation
    // offers its alternatives.
    void show_result(const lookup::LookupResult& record, const QByteArray& cover, const QImage& cover_image);

    bool resolving() const { return alt_pending_; }
    const std::vector<ReleaseEntry>& releases() const { return _releases; }
    int release_index() const { return _release_idx; }

    CoverLabel* cover() const { return cover_; }
    QPushButton* btn_prev() const { return btn_prev_; }
    QPushButton* btn_next() const { return btn_next_; }
    QLabel* release_counter() const { return release_counter_; }
    ReportText* title_label() const { return title_; }
    ReportText* artist_value() const { return artist_; }
    ReportText* album_value() const { return album_; }
    ReportText* year_value() const { return year_; }
    ReportText* label_value() const { return label_; }
    ReportText* country_value() const { return country_; }
    ReportText* media_value() const { return media_; }
    ReportText* file_value() const { return file_; }
    ReportText* rate_value() const { return rate_; }
    ProvenanceBadge* provenance_badge() const { return provenance_; }
    ReportText* path_label() const { return path_; }

    // The block as plain text, one "Caption: value" line per row.
    QString plain_text() const;

signals:
    // For the status line: "Cargando release alternativa…" while an
    // alternative is resolved, an empty text when it has arrived.
    void status(const QString& text);

public slots:
    void _prev_release();
    void _next_release();

private slots:
    void _on_alt_done(const lookup::AlternativeRelease& record);

private:
    void _show_release(int index);
    void _show_entry(const ReleaseEntry& entry);
    void _update_nav();
    void _setup_nav(int confidence);
    void _set_counter(const QString& text, const char* colour, std::optional<int> confidence);
    void _retire_alt_worker();

    ResolveFn resolve_fn_;
    // The resolution of the next alternative. A new file retires it: it is
    // asked to stop, left to end on its own, and its answer is dropped.
    std::unique_ptr<AltWorker> alt_worker;
    bool alt_pending_ = false;
    bool refocus_nav_ = false;  // an arrow had the focus when the request went out
    // Counts the files shown; an alternative answer carries the count of the
    // file it was asked for.
    unsigned generation_ = 0;

    // Entry 0 is the pipeline's own release; entry k (k >= 1) is the resolved
    // alternative _alt_ids[k - 1]. Entries are only ever appended in order.
    std::vector<ReleaseEntry> _releases;
    int _release_idx = 0;
    std::vector<std::string> _alt_ids;
    std::string _current_path;
    QByteArray _fallback_cover;  // the first release's cover, for alternatives without one

    CoverLabel* cover_ = nullptr;
    QPushButton* btn_prev_ = nullptr;
    QPushButton* btn_next_ = nullptr;
    QLabel* release_counter_ = nullptr;
    ReportText* title_ = nullptr;
    ReportText* artist_ = nullptr;
    ReportText* album_ = nullptr;
    ReportText* year_ = nullptr;
    ReportText* label_ = nullptr;
    ReportText* country_ = nullptr;
    ReportText* media_ = nullptr;
    ReportText* file_ = nullptr;
    ReportText* rate_ = nullptr;
    ProvenanceBadge* provenance_ = nullptr;
    ReportText* path_ = nullptr;
};

}  // namespace pellora
