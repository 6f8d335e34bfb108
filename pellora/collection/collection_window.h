// The "Colección" window: the albums of the collection's index in a table
// that can be sorted, searched and filtered, the tracks of the album
// selected, a scan with its progress that can be cancelled, review marks,
// exports, and the way from an album or track to its report in the
// inspector. Every answer comes from the collection's own engine.
#pragma once

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "collection/collection.h"
#include "pellora/collection/album_table_model.h"
#include "pellora/collection/index_view.h"
#include "pellora/collection/track_table_model.h"
#include "pellora/workers/scan_worker.h"

namespace pellora {

// How a "Colección" window is made.
struct CollectionSetup {
    // The index; empty: where the settings say (collection_index_path).
    std::filesystem::path index;
    ScanFn scan;           // default: the collection's scan
    bool offline = false;  // scans ask no web service
    int jobs = 0;          // workers of a scan; 0: one per core
};

class CollectionWindow : public QWidget {
    Q_OBJECT
public:
    // The filters above the table, in their order.
    enum Filter { ALL, SUSPICIOUS, BETTER_PRESSING, ERRORS, REVIEWED, DR_BELOW, FILTERS };

    using Setup = CollectionSetup;

    explicit CollectionWindow(Setup setup = {}, QWidget* parent = nullptr);
    // Stops a running scan and waits for it (about a second at most).
    ~CollectionWindow() override;

    bool scanning() const { return scan_ != nullptr && scan_running_; }
    // Another program's scan holds the index: nothing can be changed.
    bool read_only() const { return read_only_; }
    const IndexView& index() const { return index_; }
    // The query the table shows.
    collection::AlbumQuery query() const;

    // A running scan is stopped only once the user agrees; true when the
    // window may close. The question can be replaced (tests).
    bool confirm_stop_scan();
    void set_stop_question(std::function<bool(QWidget*)> ask) { ask_stop_ = std::move(ask); }

    // Widgets and models, for tests and the screenshot tool.
    QTableView* album_view() const { return albums_view_; }
    AlbumTableModel* album_model() const { return albums_; }
    QTableView* track_view() const { return tracks_view_; }
    TrackTableModel* track_model() const { return tracks_; }
    QLineEdit* search_box() const { return search_; }
    QPushButton* filter_button(Filter filter) const { return filter_buttons_[filter]; }
    QSpinBox* dr_below_box() const { return dr_below_; }
    QPushButton* scan_button() const { return scan_button_; }
    QPushButton* export_button() const { return export_button_; }
    QPushButton* cancel_button() const { return cancel_; }
    QProgressBar* progress_bar() const { return progress_; }
    QLabel* progress_label() const { return progress_text_; }
    QLabel* notice_label() const { return notice_; }
    QLabel* status_label() const { return status_; }
    QLabel* count_label() const { return count_; }
    QLabel* album_heading() const { return detail_heading_; }
    QLabel* better_label() const { return better_; }
    // The page shown instead of the table when there is no index or it
    // cannot be used, with its message and buttons.
    QWidget* message_page() const { return message_page_; }
    QLabel* message_label() const { return message_; }
    QPushButton* new_index_button() const { return new_index_; }
    // The context menu of the album in `row`, as a right click builds it.
    std::unique_ptr<QMenu> album_menu(int row);

public slots:
    // Reads the index again with the query on show.
    void refresh();
    // Opens the index at `path` (after a new place was chosen).
    void open_index(const std::filesystem::path& path);
    void set_filter(Filter filter);
    void select_album(int row);
    // Scans `folders` on a worker thread; `rescan` measures every file again.
    void scan_folders(const QStringList& folders, bool rescan = false);
    void cancel_scan();
    // Asks for a folder and scans it.
    void choose_and_scan();
    // Asks where to start a new index and opens it there.
    void choose_new_index();
    // Review marks on the album in `row`; false (and a message) when the
    // index refused them.
    bool mark_reviewed(int row, const QString& note);
    bool unmark_reviewed(int row);
    // Measures the album in `row` again.
    void rescan_album(int row);
    // Writes the albums of the query on show (tracks included): HTML for a
    // path ending in ".html" or ".htm", else CSV. False, with the reason on
    // the status line, when it could not be written.
    bool export_to(const QString& path);
    void choose_and_export();
    // Asks the inspector for the first track of the album in `row`, or for
    // the track in `row` of the album on show.
    void inspect_album(int row);
    void inspect_track(int row);

signals:
    // A track to open in the inspector.
    void inspect(const QString& path);
    // The table shows the answer of a new query.
    void albums_shown();
    // A scan has ended (whole, cancelled or failed).
    void scan_ended();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void build_ui();
    QWidget* build_message_page();
    QWidget* build_table_page();
    // The page, the notice and the buttons as the index's state wants them.
    void show_state();
    void update_actions();
    void load_tracks();
    void set_status(const QString& text, bool error = false);
    // Marks the album in `row` reviewed with `note`, or without one takes
    // the mark away; false, with the reason on the status line, when the
    // index refused.
    bool change_review(int row, const std::optional<QString>& note);
    // Looks again whether another program's scan holds the index.
    void check_busy();
    void schedule_refresh();

    // The scan's signals (collection_scan.cpp).
    void on_progress(const collection::ScanProgress& progress);
    void on_album(const collection::AlbumRow& album);
    void on_scan_done(const collection::ScanSummary& summary);
    void on_scan_failed(const QString& message, bool busy);
    void end_scan();

    Setup setup_;
    IndexView index_;
    std::unique_ptr<ScanWorker> scan_;
    bool scan_running_ = false;
    bool read_only_ = false;
    std::function<bool(QWidget*)> ask_stop_;
    Filter filter_ = ALL;
    std::int64_t shown_album_ = -1;  // the album whose tracks are on show

    AlbumTableModel* albums_ = nullptr;
    TrackTableModel* tracks_ = nullptr;
    QLineEdit* search_ = nullptr;
    QButtonGroup* filter_group_ = nullptr;
    QPushButton* filter_buttons_[FILTERS] = {};
    QSpinBox* dr_below_ = nullptr;
    QPushButton* scan_button_ = nullptr;
    QPushButton* export_button_ = nullptr;
    QLabel* notice_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    QWidget* message_page_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* message_scan_ = nullptr;
    QPushButton* new_index_ = nullptr;
    QTableView* albums_view_ = nullptr;
    QTableView* tracks_view_ = nullptr;
    QLabel* detail_heading_ = nullptr;
    QLabel* better_ = nullptr;
    QWidget* progress_row_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* progress_text_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QLabel* count_ = nullptr;
    QLabel* status_ = nullptr;
    // Albums that finish during a scan are shown in batches.
    QTimer refresh_timer_;
    // While another program scans, the table is read again every few seconds.
    QTimer busy_timer_;
};

}  // namespace pellora
