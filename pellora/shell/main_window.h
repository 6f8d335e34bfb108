// The one main window: drop a file, see its whole report.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "pellora/workers/alt_worker.h"
#include "pellora/workers/folder_dr_worker.h"
#include "pellora/pictures/picture_views.h"
#include "pellora/workers/worker.h"

namespace pellora {

class CoverLabel;
class DRBadge;
class FileErrorPanel;
class NotesList;
class RecentFiles;
class WindowMenus;
class ProvenanceBadge;
class DRComparisons;
class DropZone;
class ImageDisplay;
class LoudnessPanel;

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

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `lookup_fn`, `dr_fn` and `resolve_fn` default to the pipeline's lookup,
    // DR bridge and alternative-release resolution.
    explicit MainWindow(LookupFn lookup_fn = {}, DrFn dr_fn = {}, ResolveFn resolve_fn = {},
                        QWidget* parent = nullptr);
    // The same with a lookup that tells nothing until it returns: the report
    // is filled at the end only.
    explicit MainWindow(PlainLookupFn lookup_fn, DrFn dr_fn = {}, ResolveFn resolve_fn = {},
                        QWidget* parent = nullptr);
    // Waits for a running lookup and alternative resolution; the window is
    // gone from the screen by then.
    ~MainWindow() override;

    bool busy() const { return busy_; }
    // An alternative release is being resolved for the file on show.
    bool resolving() const { return alt_pending_; }
    // Releases loaded for the file on show (the pipeline's own one first),
    // and the index of the one on screen.
    const std::vector<ReleaseEntry>& releases() const { return _releases; }
    int release_index() const { return _release_idx; }

    // Widgets, for tests and the screenshot tool.
    QLabel* title_label() const { return title_; }
    QLabel* artist_value() const { return artist_; }
    QLabel* album_value() const { return album_; }
    QLabel* year_value() const { return year_; }
    QLabel* label_value() const { return label_; }
    QLabel* country_value() const { return country_; }
    QLabel* media_value() const { return media_; }
    QLabel* file_value() const { return file_; }
    QLabel* rate_value() const { return rate_; }
    ProvenanceBadge* provenance_badge() const { return provenance_; }
    QLabel* path_label() const { return path_; }
    QLabel* status_label() const { return status_; }
    QLabel* release_counter() const { return release_counter_; }
    QLabel* interpretation_label() const { return interpretation_; }
    QPushButton* btn_prev() const { return btn_prev_; }
    QPushButton* btn_next() const { return btn_next_; }
    QProgressBar* progress() const { return progress_; }
    DropZone* drop_zone() const { return drop_zone_; }
    CoverLabel* cover() const { return cover_; }
    DRBadge* dr_badge() const { return dr_badge_; }
    DRComparisons* comparisons() const { return comparisons_; }
    LoudnessPanel* loudness() const { return loudness_; }
    WaveformView* waveform() const { return waveform_; }
    SpectrogramView* spectrogram() const { return spectrogram_; }
    QTabWidget* picture_tabs() const { return tabs_; }
    // Everything of the report above the notes; hidden when the file could
    // not be read at all, and the error panel shown instead.
    QWidget* report_area() const { return report_; }
    FileErrorPanel* file_error_panel() const { return file_error_; }
    NotesList* notes_list() const { return notes_; }
    WindowMenus* menus() const { return menus_; }

public slots:
    void _start_lookup(const QString& path);
    void _on_file(const QString& path);
    void _open_folder_dr();
    void _show_prefs();
    // Opens the folder summary for `folder` (the chooser's second half).
    void open_folder_summary(const QString& folder);

signals:
    // After the report of a lookup has been filled (or its error shown).
    void report_ready();

private slots:
    void _on_status(const QString& text);
    // The report fills in part by part (report_fill.cpp).
    void _on_section(const pellora::SectionUpdate& update);
    void _on_progress(const QString& stage, int permille);
    void _on_done(const lookup::LookupResult& record);
    void _on_error(const QString& text);
    void _on_worker_finished();
    // Release navigation under the cover (release_navigation.cpp).
    void _prev_release();
    void _next_release();
    void _on_alt_done(const lookup::AlternativeRelease& record);

private:
    void _build_menu();
    void _build_ui();
    QWidget* _build_report();
    void _set_busy(bool busy);
    void _reset_fields();
    // Every panel back to its empty look; the path and "Archivo" lines stay.
    void _clear_report();
    // Every panel that the lookup fills later says "calculando…".
    void _show_pending();
    void _fill_file(const lookup::LookupResult& record, const QByteArray& cover, const QImage& cover_image);
    void _fill_titles(const lookup::LookupResult& record);
    void _fill_dr_and_comparisons(const lookup::LookupResult& record);
    void _fill_loudness(const lookup::LookupResult& record);
    void _show_file_error(const lookup::LookupResult& record);
    void _show_release(int index);
    void _show_entry(const ReleaseEntry& entry);
    void _update_nav();
    void _setup_nav(int confidence);
    void _retire_alt_worker();
    static QString _counter_style(const char* colour);

    LookupFn lookup_fn_;
    DrFn dr_fn_;
    ResolveFn resolve_fn_;
    std::unique_ptr<Worker> worker;
    bool busy_ = false;
    // The resolution of the next alternative. A new lookup retires it: it is
    // asked to stop, left to end on its own, and its answer is dropped.
    std::unique_ptr<AltWorker> alt_worker;
    bool alt_pending_ = false;
    // Counts the files shown; an alternative answer carries the count of the
    // file it was asked for.
    unsigned generation_ = 0;
    // The sections of the running lookup that have arrived (lookup::Section bits).
    unsigned seen_ = 0;

    // Entry 0 is the pipeline's own release; entry k (k >= 1) is the resolved
    // alternative _alt_ids[k - 1]. Entries are only ever appended in order.
    std::vector<ReleaseEntry> _releases;
    int _release_idx = 0;
    std::vector<std::string> _alt_ids;
    std::string _current_path;
    QByteArray _fallback_cover;  // the first release's cover, for alternatives without one

    std::unique_ptr<RecentFiles> recent_;
    WindowMenus* menus_ = nullptr;
    QWidget* report_ = nullptr;
    FileErrorPanel* file_error_ = nullptr;
    NotesList* notes_ = nullptr;
    CoverLabel* cover_ = nullptr;
    QPushButton* btn_prev_ = nullptr;
    QPushButton* btn_next_ = nullptr;
    QLabel* release_counter_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* artist_ = nullptr;
    QLabel* album_ = nullptr;
    QLabel* year_ = nullptr;
    QLabel* label_ = nullptr;
    QLabel* country_ = nullptr;
    QLabel* media_ = nullptr;
    QLabel* file_ = nullptr;
    QLabel* rate_ = nullptr;
    ProvenanceBadge* provenance_ = nullptr;
    QLabel* path_ = nullptr;
    DRBadge* dr_badge_ = nullptr;
    DRComparisons* comparisons_ = nullptr;
    LoudnessPanel* loudness_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    WaveformView* waveform_ = nullptr;
    SpectrogramView* spectrogram_ = nullptr;
    QLabel* interpretation_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    DropZone* drop_zone_ = nullptr;
};

}  // namespace pellora
