// The one main window: drop a file, see its whole report.
#pragma once

#include <QByteArray>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <memory>
#include <string>
#include <vector>

#include "lookup/record/lookup_result.h"
#include "pellora/collection/collection_window.h"
#include "pellora/pictures/picture_views.h"
#include "pellora/release/release_panel.h"
#include "pellora/workers/alt_worker.h"
#include "pellora/workers/folder_dr_worker.h"
#include "pellora/workers/worker.h"

namespace pellora {

class CoverLabel;
class DRBadge;
class FileErrorPanel;
class NotesList;
class RecentFiles;
class RecentStrip;
class SpectrogramPage;
class ReportText;
class WindowMenus;
class ProvenanceBadge;
class DRComparisons;
class DropZone;
class ImageDisplay;
class LoudnessPanel;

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
    // Esc was pressed and the running lookup has been asked to stop.
    bool stopping() const { return stopping_; }
    // An alternative release is being resolved for the file on show.
    bool resolving() const { return release_->resolving(); }
    // Releases loaded for the file on show (the pipeline's own one first),
    // and the index of the one on screen.
    const std::vector<ReleaseEntry>& releases() const { return release_->releases(); }
    int release_index() const { return release_->release_index(); }

    // Size and place as last left, inside the screen's available area, or a
    // size that shows the whole report where the screen allows it; the
    // picture tab last on show.
    void restore_placement();
    // The report as plain text, as "Archivo → Copiar informe" copies it.
    QString report_text() const;
    void copy_report();

    // Widgets, for tests and the screenshot tool.
    ReleasePanel* release_panel() const { return release_; }
    ReportText* title_label() const { return release_->title_label(); }
    ReportText* artist_value() const { return release_->artist_value(); }
    ReportText* album_value() const { return release_->album_value(); }
    ReportText* year_value() const { return release_->year_value(); }
    ReportText* label_value() const { return release_->label_value(); }
    ReportText* country_value() const { return release_->country_value(); }
    ReportText* media_value() const { return release_->media_value(); }
    ReportText* file_value() const { return release_->file_value(); }
    ReportText* rate_value() const { return release_->rate_value(); }
    ProvenanceBadge* provenance_badge() const { return release_->provenance_badge(); }
    ReportText* path_label() const { return release_->path_label(); }
    QLabel* status_label() const { return status_; }
    QLabel* release_counter() const { return release_->release_counter(); }
    QLabel* interpretation_label() const { return interpretation_; }
    QPushButton* btn_prev() const { return release_->btn_prev(); }
    QPushButton* btn_next() const { return release_->btn_next(); }
    QProgressBar* progress() const { return progress_; }
    DropZone* drop_zone() const { return drop_zone_; }
    CoverLabel* cover() const { return release_->cover(); }
    DRBadge* dr_badge() const { return dr_badge_; }
    DRComparisons* comparisons() const { return comparisons_; }
    LoudnessPanel* loudness() const { return loudness_; }
    WaveformView* waveform() const { return waveform_; }
    SpectrogramView* spectrogram() const { return spectrogram_; }
    // The spectrogram tab: the picture and its switch to the whole band.
    SpectrogramPage* spectrogram_page() const { return spectrogram_page_; }
    QTabWidget* picture_tabs() const { return tabs_; }
    QScrollArea* scroll_area() const { return scroll_; }
    // Everything of the report above the notes; hidden when the file could
    // not be read at all, and the error panel shown instead.
    QWidget* report_area() const { return report_; }
    FileErrorPanel* file_error_panel() const { return file_error_; }
    NotesList* notes_list() const { return notes_; }
    WindowMenus* menus() const { return menus_; }
    RecentStrip* recent_strip() const { return recent_strip_; }
    // The copy of the progress line pinned under the report while a lookup
    // runs and the line itself is scrolled out of sight.
    QWidget* pinned_progress() const { return pin_; }
    // The "Colección" window once opened (it stays, hidden, when closed).
    CollectionWindow* collection_window() const { return collection_; }
    // How the "Colección" window is made when it is first opened (tests).
    void set_collection_setup(CollectionWindow::Setup setup) { collection_setup_ = std::move(setup); }

public slots:
    void _start_lookup(const QString& path);
    void _on_file(const QString& path);
    void _open_folder_dr();
    void _show_prefs();
    // Opens the folder summary for `folder` (the chooser's second half).
    void open_folder_summary(const QString& folder);
    // Esc: asks the running lookup to stop.
    void stop_lookup();
    // "Herramientas → Colección…": shows the collection's window.
    void open_collection();
    // Shows the report of `path`, from another window: the window comes to
    // the front, and a lookup under way is stopped for it.
    void inspect(const QString& path);

signals:
    // After the report of a lookup has been filled (or its error shown).
    void report_ready();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void _on_status(const QString& text);
    // The report fills in part by part (report_fill.cpp).
    void _on_section(const pellora::SectionUpdate& update);
    void _on_progress(const QString& stage, int permille);
    void _on_done(const lookup::LookupResult& record);
    void _on_error(const QString& text);
    void _on_stopped();
    void _on_worker_finished();

private:
    void _build_menu();
    void _build_ui();
    QWidget* _build_report();
    void _build_shortcuts();
    void _set_tab_order();
    void _set_busy(bool busy);
    void _reset_fields();
    // Every panel back to its empty look; the path and "Archivo" lines stay.
    void _clear_report();
    // Every panel that the lookup fills later says "calculando…".
    void _show_pending();
    // After a stop: the panels still waiting go back to their empty look.
    void _end_pending();
    void _fill_dr_and_comparisons(const lookup::LookupResult& record);
    void _fill_loudness(const lookup::LookupResult& record);
    void _show_file_error(const lookup::LookupResult& record);
    // Before the first file the report's sections below the top block are
    // folded away, so that the drop zone shows on a small screen.
    void _set_folded(bool folded);
    void _set_status(const QString& text);
    void _update_pin();
    void _switch_tab(int step);

    LookupFn lookup_fn_;
    DrFn dr_fn_;
    CollectionWindow::Setup collection_setup_;
    CollectionWindow* collection_ = nullptr;
    // A file asked for by inspect() while a lookup ran; looked up once it ends.
    QString pending_inspect_;
    std::unique_ptr<Worker> worker;
    bool busy_ = false;
    bool stopping_ = false;
    // The sections of the running lookup that have arrived (lookup::Section bits).
    unsigned seen_ = 0;

    std::unique_ptr<RecentFiles> recent_;
    WindowMenus* menus_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* report_ = nullptr;
    ReleasePanel* release_ = nullptr;
    std::vector<QWidget*> folded_;  // what the empty window folds away
    FileErrorPanel* file_error_ = nullptr;
    NotesList* notes_ = nullptr;
    DRBadge* dr_badge_ = nullptr;
    DRComparisons* comparisons_ = nullptr;
    LoudnessPanel* loudness_ = nullptr;
    QTabWidget* tabs_ = nullptr;
    WaveformView* waveform_ = nullptr;
    SpectrogramView* spectrogram_ = nullptr;
    SpectrogramPage* spectrogram_page_ = nullptr;
    QLabel* interpretation_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* status_ = nullptr;
    DropZone* drop_zone_ = nullptr;
    RecentStrip* recent_strip_ = nullptr;
    QWidget* pin_ = nullptr;
    QProgressBar* pin_progress_ = nullptr;
    QLabel* pin_status_ = nullptr;
};

}  // namespace pellora
