/*
 * Builds the main window and runs one lookup at a time in it. A path from the drop zone, the
 * menus, the recent files or the collection reaches _start_lookup, which clears the report, checks
 * the file and starts a Worker whose signals fill the report. busy_ holds from that start until
 * the thread has finished, and stopping_ marks the stretch after a stop request, when late results
 * are dropped. Slots for the worker's signals compare sender() with the current worker, so
 * leftovers of an earlier one have no effect.
 */
#include "pellora/shell/main_window.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QIcon>
#include <QMenuBar>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QTabBar>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <utility>

#include "lookup/pipeline/lookup.h"
#include "lookup/services/settings.h"
#include "pellora/folder_summary/folder_dr_dialog.h"
#include "pellora/look/palette.h"
#include "pellora/look/qt_text.h"
#include "pellora/look/text_format.h"
#include "pellora/pictures/image_display.h"
#include "pellora/pictures/picture_tabs.h"
#include "pellora/pictures/spectrogram_page.h"
#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/drop_zone.h"
#include "pellora/report/file_error_panel.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/report/notes_list.h"
#include "pellora/report/provenance_badge.h"
#include "pellora/report/report_text.h"
#include "pellora/shell/prefs_dialog.h"
#include "pellora/shell/recent_files.h"
#include "pellora/shell/recent_strip.h"
#include "pellora/shell/window_menus.h"
#include "pellora/look/qt_text.h"

namespace pellora {
namespace {

// Plain text is set explicitly because QLabel otherwise guesses, and a file name or message with
// tags in it would be drawn as markup.
QLabel* plain_label(const QString& text = QString()) {
    auto* label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    return label;
}

QFrame* separator() {
    auto* line = new QFrame();
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    line->setStyleSheet(QStringLiteral("background-color: %1; border: none;").arg(BORDER));
    return line;
}

QIcon window_icon() {
    QIcon icon;
    for (int side : {32, 64, 256}) icon.addFile(QStringLiteral(":/pellora/pellora-%1.png").arg(side), QSize(side, side));
    return icon;
}

// Range 0 to 0 is Qt's busy look, for work whose share is not known. The bar starts hidden, so
// whoever creates it decides when it shows.
QProgressBar* busy_bar() {
    auto* bar = new QProgressBar();
    bar->setRange(0, 0);
    bar->setFixedHeight(4);
    bar->setTextVisible(false);
    bar->hide();
    return bar;
}

QLabel* status_line() {
    QLabel* status = plain_label();
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    status->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    return status;
}

}  // namespace

// Adapts a lookup that takes only a path by dropping the options. An empty function stays empty
// instead of being wrapped, because the wrapper would look usable and throw when called.
MainWindow::MainWindow(PlainLookupFn lookup_fn, DrFn dr_fn, ResolveFn resolve_fn, QWidget* parent)
    : MainWindow(
          lookup_fn ? LookupFn([fn = std::move(lookup_fn)](const std::string& path,
                                                            const lookup::LookupOptions&) { return fn(path); })
                    : LookupFn(),
          std::move(dr_fn), std::move(resolve_fn), parent) {}

MainWindow::MainWindow(LookupFn lookup_fn, DrFn dr_fn, ResolveFn resolve_fn, QWidget* parent)
    : QMainWindow(parent),
      lookup_fn_(std::move(lookup_fn)),
      dr_fn_(std::move(dr_fn)),
      recent_(std::make_unique<RecentFiles>()) {
    setWindowTitle(QStringLiteral("Pellora"));
    setWindowIcon(window_icon());
    setMinimumSize(780, 700);
    // Made before the build steps because _build_report puts it into the layout. It has no parent
    // until then.
    release_ = new ReleasePanel(std::move(resolve_fn));
    // The order is needed: _build_ui connects the recent files strip to menus_, which _build_menu
    // creates, and _set_folded works on the widgets that _build_ui makes.
    _build_menu();
    _build_ui();
    _build_shortcuts();
    _set_folded(true);
    drop_zone_->setFocus(Qt::OtherFocusReason);

    const lookup::Config cfg = lookup::load_config();
    // A key that is missing, is not a string or is blank counts as not set. One such key of the
    // two is enough for the hint below.
    auto empty = [&](const char* key) {
        auto it = cfg.find(key);
        return it == cfg.end() || !it->is_string() || it->get<std::string>().empty();
    };
    // A settings file that was not read, or a key in it that is not sent, is
    // said first: the user would otherwise wonder why a key has no effect.
    if (const std::string& problem = lookup::current_settings()->problem; !problem.empty())
        _set_status(QStringLiteral("⚠ ") + QString::fromStdString(problem));
    else if (empty("acoustid_key") || empty("discogs_key"))
        _set_status(QStringLiteral("⚠ Configura tus API keys en Pellora → Preferencias"));
}

MainWindow::~MainWindow() {
    // Done in the destructor's body, while the child widgets still exist. Disconnecting first
    // keeps the worker's last signals from reaching slots of a window that is going away.
    if (worker) {
        worker->disconnect(this);
        worker.reset();  // stops the lookup and waits for its end
    }
    // The release panel waits for its own resolution as a child.
}

void MainWindow::_build_menu() {
    menus_ = new WindowMenus(menuBar(), *recent_, this);
    // The empty path makes _on_file ask for a file with a dialog.
    connect(menus_, &WindowMenus::open_file, this, [this] { _on_file(QString()); });
    connect(menus_, &WindowMenus::open_folder, this, &MainWindow::_open_folder_dr);
    connect(menus_, &WindowMenus::open_recent, this, &MainWindow::_start_lookup);
    connect(menus_, &WindowMenus::copy_report, this, &MainWindow::copy_report);
    connect(menus_, &WindowMenus::stop, this, &MainWindow::stop_lookup);
    connect(menus_, &WindowMenus::preferences, this, &MainWindow::_show_prefs);
    connect(menus_, &WindowMenus::open_collection, this, &MainWindow::open_collection);
    connect(menus_, &WindowMenus::about, this, [this] { show_about(this); });
    connect(menus_, &WindowMenus::quit, this, [] { QCoreApplication::quit(); });
}

void MainWindow::_build_ui() {
    // The report scrolls; under it, outside the scrolling, a copy of the
    // progress line shows while the line itself is out of sight.
    auto* central = new QWidget(this);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    setCentralWidget(central);

    scroll_ = new QScrollArea();
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Not a Tab stop of its own: it scrolls to whatever control Tab reaches.
    scroll_->setFocusPolicy(Qt::NoFocus);
    scroll_->setStyleSheet(QStringLiteral("QScrollArea { background-color: %1; border: none; }").arg(BG));
    outer->addWidget(scroll_, 1);

    auto* root = new QWidget();
    // An explicit minimum width: the scroll area never makes the report wider
    // than its viewport (there is no horizontal scroll bar to reach the rest).
    root->setMinimumWidth(1);
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    scroll_->setWidget(root);
    // Lets eventFilter see when the report changes size or layout, which can move the progress
    // line without any scrolling.
    root->installEventFilter(this);

    report_ = _build_report();
    layout->addWidget(report_);
    file_error_ = new FileErrorPanel();
    layout->addWidget(file_error_);
    notes_ = new NotesList();
    layout->addWidget(notes_);

    progress_ = busy_bar();
    layout->addWidget(progress_);
    status_ = status_line();
    make_copyable(status_);
    layout->addWidget(status_);

    // Widgets are created without a parent here; adding them to the layout gives them one, which
    // then deletes them.
    drop_zone_ = new DropZone();
    connect(drop_zone_, &DropZone::file_dropped, this, &MainWindow::_on_file);
    layout->addWidget(drop_zone_);
    recent_strip_ = new RecentStrip(*recent_);
    connect(recent_strip_, &RecentStrip::open_recent, this, &MainWindow::_start_lookup);
    // Menu and strip show the same list, so a change in one refreshes the other. The Tab order is
    // set again as well, because it runs through the strip's entries.
    connect(recent_strip_, &RecentStrip::changed, menus_, &WindowMenus::rebuild_recent);
    connect(recent_strip_, &RecentStrip::changed, this, &MainWindow::_set_tab_order);
    // Passes on the strip's present visibility, so a change made in the menu does not bring it up
    // while a report is open.
    connect(menus_, &WindowMenus::recent_changed, this, [this] { recent_strip_->refresh(recent_strip_->isVisibleTo(this)); });
    layout->addWidget(recent_strip_);
    // A window taller than the report keeps the spare room below it.
    layout->addStretch();

    pin_ = new QWidget();
    pin_->setObjectName(QStringLiteral("pinned_progress"));
    pin_->setAttribute(Qt::WA_StyledBackground);
    // The rule names the bar by its object name; without that, the background and the top line
    // would also apply to the progress bar and the label inside it.
    pin_->setStyleSheet(QStringLiteral("#pinned_progress { background-color: %1; border-top: 1px solid %2; }")
                            .arg(PANEL, BORDER));
    auto* pin_layout = new QVBoxLayout(pin_);
    pin_layout->setContentsMargins(20, 6, 20, 6);
    pin_layout->setSpacing(4);
    pin_progress_ = busy_bar();
    // busy_bar() returns a hidden bar. This one stays shown, and only pin_ around it is switched.
    pin_progress_->show();
    pin_status_ = status_line();
    pin_layout->addWidget(pin_progress_);
    pin_layout->addWidget(pin_status_);
    pin_->hide();
    outer->addWidget(pin_);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &MainWindow::_update_pin);
    // The range changes when the report grows or the window is resized, which can hide the
    // progress line although the scroll position stays the same.
    connect(scroll_->verticalScrollBar(), &QScrollBar::rangeChanged, this, &MainWindow::_update_pin);
}

// The report itself: cover and metadata, DR, comparisons, loudness,
// pictures and interpretation.
QWidget* MainWindow::_build_report() {
    auto* report = new QWidget();
    auto* layout = new QVBoxLayout(report);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    layout->addWidget(release_);
    connect(release_, &ReleasePanel::status, this, &MainWindow::_set_status);

    QFrame* line1 = separator();
    layout->addWidget(line1);
    dr_badge_ = new DRBadge();
    layout->addWidget(dr_badge_);
    comparisons_ = new DRComparisons();
    layout->addWidget(comparisons_);
    QFrame* line2 = separator();
    layout->addWidget(line2);
    loudness_ = new LoudnessPanel();
    layout->addWidget(loudness_);
    QFrame* line3 = separator();
    layout->addWidget(line3);

    tabs_ = new PictureTabs();
    tabs_->setStyleSheet(QStringLiteral(
                             "QTabWidget::pane { border: 1px solid %1; border-radius: 6px; background-color: %2; }"
                             "QTabBar::tab { background-color: %2; color: %3; border: 1px solid %1; "
                             "border-bottom: none; border-top-left-radius: 6px; border-top-right-radius: 6px; "
                             "padding: 6px 16px; font-size: 12px; }"
                             "QTabBar::tab:selected { color: %4; background-color: %5; }"
                             "QTabBar:focus { outline: none; }"
                             "QTabBar::tab:focus { border-color: %4; }")
                             .arg(BORDER, PANEL, MUTED, ACCENT, BG));
    waveform_ = new WaveformView();
    spectrogram_page_ = new SpectrogramPage();
    // Points to the view inside the page: the tab holds the page, while the code that fills the
    // report talks to the view.
    spectrogram_ = spectrogram_page_->view();
    tabs_->addTab(waveform_, QStringLiteral("Waveform"));
    tabs_->addTab(spectrogram_page_, QStringLiteral("Spectrogram"));
    // The indexes follow the addTab calls above, as does the tab number kept in recent_. Changing
    // their order changes which tab a saved number opens.
    tabs_->setTabToolTip(0, QStringLiteral("Forma de onda de todo el archivo (Ctrl+Tab cambia de pestaña)"));
    tabs_->setTabToolTip(1, QStringLiteral("Espectrograma de todo el archivo (Ctrl+Tab cambia de pestaña)"));
    tabs_->tabBar()->setFocusPolicy(Qt::StrongFocus);
    // Connected only after both tabs are in. Adding the first tab already emits currentChanged,
    // which would overwrite the remembered tab with 0 before restore_placement reads it.
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) { recent_->set_picture_tab(index); });
    layout->addWidget(tabs_);
    QFrame* line4 = separator();
    layout->addWidget(line4);

    auto* heading = plain_label(QStringLiteral("Interpretación técnica"));
    heading->setAlignment(Qt::AlignLeft);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; font-weight: bold;").arg(MUTED));
    layout->addWidget(heading);
    // Rich text only for the line height, which style sheets cannot set on
    // a label; the text itself is escaped.
    interpretation_ = new QLabel();
    interpretation_->setTextFormat(Qt::RichText);
    interpretation_->setWordWrap(true);
    interpretation_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; line-height: 1.5; "
                                                  "background-color: %2; border: 1px solid %3; "
                                                  "border-radius: 6px; padding: 12px; }")
                                       .arg(TEXT, PANEL, BORDER));
    make_copyable(interpretation_);
    // Hidden until there is waiting text or an interpretation to show; _show_pending, _on_done and
    // the clearing methods switch it.
    interpretation_->hide();
    layout->addWidget(interpretation_);
    // The heading stays: it is the report's one line that is always there.
    folded_ = {line1, dr_badge_, line2, loudness_, line3, tabs_, line4};
    return report;
}

void MainWindow::_build_shortcuts() {
    // The picture tabs from anywhere in the window.
    auto add = [this](const QKeySequence& keys, auto slot) {
        // The window owns the shortcut, and the window context makes it work whichever control has
        // the focus.
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, slot);
    };
    add(QKeySequence(Qt::CTRL | Qt::Key_Tab), [this] { _switch_tab(1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageDown), [this] { _switch_tab(1); });
    // With Shift held, Qt reports the Tab key as Backtab, so the combination has to be given that
    // way.
    add(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), [this] { _switch_tab(-1); });
    add(QKeySequence(Qt::CTRL | Qt::Key_PageUp), [this] { _switch_tab(-1); });
    // F10 opens the menu bar, as in KDE and GNOME programs.
    add(QKeySequence(Qt::Key_F10), [this] {
        if (!menuBar()->actions().isEmpty()) menuBar()->setActiveAction(menuBar()->actions().first());
    });
}

// The order in which Tab reaches the controls: the drop zone first (what
// the window is for), then the recent files, the release navigation, the
// links of the other pressings, the picture tabs and the notes.
void MainWindow::_set_tab_order() {
    QList<QWidget*> chain = {drop_zone_};
    for (QPushButton* entry : recent_strip_->entries()) chain << entry;
    chain << release_->btn_prev() << release_->btn_next() << comparisons_->header_label()
          << comparisons_->list_label() << tabs_->tabBar() << notes_;
    // setTabOrder links two widgets at a time, so the chain is built from neighbouring pairs, in
    // order.
    for (int i = 0; i + 1 < chain.size(); ++i) setTabOrder(chain[i], chain[i + 1]);
}

void MainWindow::_switch_tab(int step) {
    if (tabs_->count() == 0) return;
    // Adding the count keeps the sum from going negative. With two tabs, a step of -1 from tab 0
    // gives (0 - 1 + 2) % 2 = 1, so the tabs wrap round in both directions.
    tabs_->setCurrentIndex((tabs_->currentIndex() + step + tabs_->count()) % tabs_->count());
}

// Folded is the state before the first file: the report's parts are hidden and the recent files
// are offered. The Tab order comes last, after the strip has been refreshed, because it asks the
// strip for its entries.
void MainWindow::_set_folded(bool folded) {
    for (QWidget* w : folded_) w->setVisible(!folded);
    recent_strip_->refresh(folded);
    _set_tab_order();
}

void MainWindow::_set_status(const QString& text) {
    // Both labels always get the same text, so the pinned copy is right whenever it appears.
    status_->setText(text);
    pin_status_->setText(text);
}

// The pinned copy shows while a lookup runs and the progress line in the
// report is not wholly in sight.
void MainWindow::_update_pin() {
    bool show = false;
    if (busy_ && scroll_->widget()) {
        // The rectangle around status line and progress bar, in the coordinates of the scrolled
        // content, so that it can be compared with the visible part below.
        const QRect line = QRect(status_->mapTo(scroll_->widget(), QPoint(0, 0)), status_->size())
                               .united(QRect(progress_->mapTo(scroll_->widget(), QPoint(0, 0)), progress_->size()));
        // The visible part in the same coordinates. Scrolled to 300 with a viewport 700 high, it
        // covers 300 to 999, so a line that ends at 1010 is not wholly in sight and the pinned
        // copy shows.
        const QRect seen(QPoint(0, scroll_->verticalScrollBar()->value()), scroll_->viewport()->size());
        show = !seen.contains(line);
    }
    if (show != pin_->isVisible()) pin_->setVisible(show);
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The check is queued because the filter sees the event before the content has handled it;
    // measured at once, the line would still be at its old place. The event itself is passed on as
    // usual.
    if (watched == scroll_->widget() && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutRequest))
        QMetaObject::invokeMethod(this, &MainWindow::_update_pin, Qt::QueuedConnection);
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::restore_placement() {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const QByteArray saved = recent_->geometry();
    // restoreGeometry returns false for data it cannot use, and the window is then placed as if
    // nothing had been saved.
    bool placed = !saved.isEmpty() && restoreGeometry(saved);
    if (placed && screen) {
        // A place saved on a screen that has gone or shrunk is not kept.
        const QRect room = screen->availableGeometry();
        // A maximized window is let through, since its frame may reach past the available area.
        if (!room.contains(frameGeometry()) && !isMaximized()) placed = false;
    }
    if (!placed && screen) {
        const QRect room = screen->availableGeometry();
        // The frame's own size is not known before the window is shown; a
        // margin leaves room for a title bar.
        const int frame = 40;
        // The preferred size is 900 by 1000, limited by the screen but never below the minimum.
        // With 1366 by 728 available, the height is max(700, min(1000, 688)) = 700 and the width
        // stays 900.
        const QSize size(std::max(minimumWidth(), std::min(900, room.width())),
                         std::max(minimumHeight(), std::min(1000, room.height() - frame)));
        resize(size);
        // Centred, but never left of or above the available area. In the same case the left offset
        // is 233, and the top one would be -6 and becomes 0, which keeps the title bar in reach.
        move(room.left() + std::max(0, (room.width() - size.width()) / 2),
             room.top() + std::max(0, (room.height() - frame - size.height()) / 2));
    }
    const int tab = recent_->picture_tab();
    // A remembered number outside the present tabs is ignored, and the current tab stays.
    if (tab >= 0 && tab < tabs_->count()) tabs_->setCurrentIndex(tab);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // The collection's window goes with this one: a scan of it is stopped
    // only once the user agrees.
    if (collection_ && !collection_->confirm_stop_scan()) {
        event->ignore();
        return;
    }
    // Saved only once closing is certain, after the question about the scan.
    recent_->set_geometry(saveGeometry());
    QMainWindow::closeEvent(event);
}

void MainWindow::_on_file(const QString& path) {
    QString chosen = path;
    if (chosen.isEmpty()) {
        chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir archivo de audio"),
                                              recent_->start_folder(QDir::homePath()),
                                              QStringLiteral("Audio (*.flac *.dsf *.FLAC *.DSF)"));
        // Only a choice made in the dialog moves its starting folder; a dropped file does not.
        if (!chosen.isEmpty()) recent_->set_last_folder(QFileInfo(chosen).absolutePath());
    }
    // Still empty here means that the dialog was cancelled, and the present report stays.
    if (chosen.isEmpty()) return;
    _start_lookup(chosen);
}

void MainWindow::_start_lookup(const QString& path) {
    // A second file is ignored while a lookup runs. inspect() therefore sets its path aside and
    // comes back here once the worker has finished.
    if (busy_) return;
    _set_folded(false);
    // Clears the last file's report and seen_ before anything of the new file is shown; the path
    // is set after it so that it is not cleared again.
    _reset_fields();
    release_->set_path(path);
    setWindowTitle(QFileInfo(path).fileName() + QStringLiteral(" — Pellora"));

    // A path that cannot be looked up (missing, a folder, no permission, or
    // a size that cannot be read) gets the error panel at once instead of
    // being handed to the pipeline.
    namespace fs = std::filesystem;
    const fs::path file(path.toStdString());
    std::optional<std::string> why = lookup::unreadable_reason(file.string());
    std::error_code ec;
    // The size is read only if the file passed the first check. The overload with an error code
    // reports a failure through ec, not by throwing, and the next line turns it into a reason.
    const std::uintmax_t size = why ? 0 : fs::file_size(file, ec);
    if (!why && ec) why = "No se puede leer el tamaño del archivo (" + ec.message() + ")";
    if (why) {
        // A record with only path and error is enough to use the same panel as an error found by
        // the pipeline. The return leaves busy_ false and keeps the file out of the recent list.
        lookup::LookupResult refused;
        refused.path = file.string();
        refused.file_error = *why;
        _show_file_error(refused);
        emit report_ready();
        return;
    }
    release_->set_file_line(q(file_line(path.toStdString(), size)));
    recent_->add(path);
    menus_->rebuild_recent();

    _set_busy(true);
    _show_pending();
    // Replacing the pointer destroys the previous worker. Its run has ended by now, because busy_
    // is cleared only when its thread reports that it has finished.
    worker = std::make_unique<Worker>(path, lookup_fn_);
    connect(worker.get(), &Worker::status, this, &MainWindow::_on_status);
    connect(worker.get(), &Worker::section, this, &MainWindow::_on_section);
    connect(worker.get(), &Worker::progress, this, &MainWindow::_on_progress);
    connect(worker.get(), &Worker::done, this, &MainWindow::_on_done);
    connect(worker.get(), &Worker::error, this, &MainWindow::_on_error);
    connect(worker.get(), &Worker::stopped, this, &MainWindow::_on_stopped);
    connect(worker.get(), &QThread::finished, this, &MainWindow::_on_worker_finished);
    // Started after all connections are made, so that no early signal is missed.
    worker->start();
}

void MainWindow::stop_lookup() {
    // Nothing to do without a running lookup, and a second request while one is pending is
    // ignored.
    if (!busy_ || !worker || stopping_) return;
    stopping_ = true;
    // This only asks. The window stays busy until the thread ends, and meanwhile stopping_ makes
    // the slots drop sections, progress and status texts, so the message set below stays.
    worker->request_stop();
    _set_status(QStringLiteral("Deteniendo el análisis…"));
}

void MainWindow::_set_busy(bool busy) {
    busy_ = busy;
    // Cleared together with busy_, so the next lookup does not start out as one being stopped.
    if (!busy) stopping_ = false;
    // Both bars go back to the busy look, so a new lookup does not begin with the last one's
    // share.
    for (QProgressBar* bar : {progress_, pin_progress_}) bar->setRange(0, 0);
    progress_->setVisible(busy);
    // A focused drop zone that is disabled would pass the focus on; it
    // takes it back when it can be used again.
    const bool had_focus = drop_zone_->hasFocus();
    drop_zone_->setEnabled(!busy);
    // Focus goes back to the drop zone only if it had it or nobody else does; a control the user
    // has moved to keeps it.
    if (!busy && (had_focus || !focusWidget() || focusWidget() == this)) drop_zone_->setFocus(Qt::OtherFocusReason);
    menus_->set_busy(busy);
    // Needed here because the pinned copy depends on busy_, and a change of it alone moves no
    // scroll bar.
    _update_pin();
}

void MainWindow::_on_worker_finished() {
    if (sender() != worker.get()) return;
    _set_busy(false);
    // Comes after _set_busy(false), since _start_lookup refuses while busy. The exchange empties
    // the waiting path before the start, so it is used once.
    if (!pending_inspect_.isEmpty()) _start_lookup(std::exchange(pending_inspect_, QString()));
}

void MainWindow::open_collection() {
    // Created on first use and then kept, so reopening shows the same window. The connection is
    // made here once; made on each opening, it would call inspect several times per request.
    if (!collection_) {
        collection_ = new CollectionWindow(collection_setup_, this);
        connect(collection_, &CollectionWindow::inspect, this, &MainWindow::inspect);
    }
    collection_->show();
    collection_->raise();
    collection_->activateWindow();
}

void MainWindow::inspect(const QString& path) {
    if (isMinimized()) showNormal();
    raise();
    activateWindow();
    if (!busy_) return _start_lookup(path);
    // Only the latest request is kept: a second one before the stop takes effect replaces the
    // first. If a stop is already under way, stop_lookup does nothing and the path still starts
    // when the worker ends.
    pending_inspect_ = path;
    stop_lookup();
}

void MainWindow::_on_status(const QString& text) {
    if (sender() != worker.get() || stopping_) return;
    _set_status(text);
}

void MainWindow::_on_error(const QString& text) {
    if (sender() != worker.get()) return;
    // An error that comes after a stop request is shown as a stop, not as a failure.
    if (stopping_) return _on_stopped();
    // Also removes the "calculando…" texts, which nothing would replace after an error.
    _clear_report();
    _set_status(QStringLiteral("Error: ") + text);
    emit report_ready();
}

void MainWindow::_on_stopped() {
    // Called by the signal and also directly from _on_done and _on_error. In those calls sender()
    // is still the worker, so the check passes.
    if (sender() != worker.get()) return;
    _end_pending();
    _set_status(QStringLiteral("Análisis detenido"));
    emit report_ready();
}

void MainWindow::_reset_fields() {
    _clear_report();
    release_->clear();
    status_->clear();
    pin_status_->clear();
    // With the marks of the last file left in, a stop would keep empty parts as if they had
    // arrived, and the DR and comparisons would look known too early.
    seen_ = 0;
}

void MainWindow::copy_report() {
    QGuiApplication::clipboard()->setText(report_text());
    _set_status(QStringLiteral("Informe copiado al portapapeles"));
}

void MainWindow::_open_folder_dr() {
    // An empty result means that the dialog was cancelled; then neither the remembered folder nor
    // anything else changes.
    QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Seleccionar carpeta con FLAC o DSF"),
                                                       recent_->start_folder(QString()), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return;
    recent_->set_last_folder(folder);
    open_folder_summary(folder);
}

void MainWindow::open_folder_summary(const QString& folder) {
    // Owned by the window; closing only hides it, so its worker runs on.
    auto* dialog = new FolderDRDialog(folder, this, dr_fn_);
    // Not modal, and show() returns at once, so the main window stays usable while folders are
    // measured. Every call makes a dialog of its own.
    dialog->setModal(false);
    dialog->show();
}

void MainWindow::_show_prefs() {
    PrefsDialog dialog(this);
    // exec() waits until the dialog closes. A cancelled one leaves the status line as it was,
    // including a hint about missing keys.
    if (dialog.exec() == QDialog::Accepted) _set_status(QStringLiteral("API keys guardadas"));
}

}  // namespace pellora
