/*
 * Builds the collection window and keeps its two tables in step with the index. Filters, search,
 * timers, scans and review marks lead to refresh(), which queries the index, fills the album
 * table, finds the shown album again and has load_tracks() fill the detail below. shown_album_
 * holds that album's id, or -1, because rows move between refreshes. show_state() chooses between
 * the tables and a message page, and update_actions() enables the controls. check_busy() switches
 * to read-only mode while another program holds the index.
 */
#include "pellora/collection/collection_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QMessageBox>
#include <QScrollBar>
#include <QShortcut>
#include <QSplitter>
#include <QVBoxLayout>

#include "pellora/collection/badge_delegate.h"
#include "pellora/collection/collection_settings.h"
#include "pellora/collection/collection_text.h"
#include "pellora/look/palette.h"
#include "pellora/look/qt_text.h"
#include "pellora/look/text_format.h"

namespace pellora {

namespace {

// Plain text, because these labels show tags, paths and notes, where a "<" must not start markup.
QLabel* plain_label(const QString& style) {
    auto* label = new QLabel();
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

// A table of the window's look: whole rows, no grid, no row numbers.
QTableView* table_view(QAbstractItemModel* model, int badges_role, int badge_column) {
    auto* view = new QTableView();
    view->setModel(model);
    // A view does not take ownership of its delegate, so the delegate is made its child.
    view->setItemDelegateForColumn(badge_column, new BadgeDelegate(badges_role, view));
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setAlternatingRowColors(true);
    view->setShowGrid(false);
    view->setWordWrap(false);
    view->setTextElideMode(Qt::ElideRight);
    view->verticalHeader()->hide();
    view->verticalHeader()->setDefaultSectionSize(26);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
    view->setStyleSheet(QStringLiteral("QTableView { background-color: %1; alternate-background-color: %2; "
                                       "border: 1px solid %3; border-radius: 6px; font-size: 12px; "
                                       "selection-background-color: %3; selection-color: %4; outline: none; }")
                            .arg(PANEL, ROW_EVEN, BORDER, TEXT));
    return view;
}

QPushButton* make_filter_button(const QString& text, const QString& tip) {
    auto* button = new QPushButton(text);
    button->setCheckable(true);
    button->setToolTip(tip);
    button->setStyleSheet(QStringLiteral("QPushButton { padding: 4px 12px; font-size: 12px; color: %1; }"
                                         "QPushButton:checked { color: %2; border-color: %2; background-color: %3; }")
                              .arg(MUTED, ACCENT, BG));
    return button;
}

}  // namespace

// An index given in the setup wins over the remembered place. index_ reads setup_, which must
// therefore be declared before it, as members are initialised in the order of their declaration.
// The models are made before build_ui(), whose tables take them, and the index is read after it,
// since refresh() writes to the widgets.
CollectionWindow::CollectionWindow(Setup setup, QWidget* parent)
    : QWidget(parent, Qt::Window),
      setup_(std::move(setup)),
      index_(setup_.index.empty() ? collection_index_path() : setup_.index) {
    setWindowTitle(QStringLiteral("Colección — Pellora"));
    setMinimumSize(900, 560);
    resize(1240, 780);
    albums_ = new AlbumTableModel(this);
    tracks_ = new TrackTableModel(this);
    build_ui();

    // Gathers the albums of a scan: on_album() starts it, and however many finish within the 300
    // ms cause one refresh.
    refresh_timer_.setSingleShot(true);
    refresh_timer_.setInterval(300);
    connect(&refresh_timer_, &QTimer::timeout, this, &CollectionWindow::refresh);
    // Runs while read_only_ holds, started and stopped by check_busy(). It also tries to open an
    // index that is not ready, since the other program may have created it meanwhile.
    busy_timer_.setInterval(2000);
    connect(&busy_timer_, &QTimer::timeout, this, [this] {
        if (!index_.ready()) index_.open();
        check_busy();
        refresh();
    });

    index_.open();
    check_busy();
    refresh();
}

CollectionWindow::~CollectionWindow() {
    if (scan_) {
        // Disconnected first, so that no signal reaches a half-destroyed window during the wait.
        scan_->disconnect(this);
        scan_.reset();  // stops the scan and waits for it
    }
}

// Builds the widgets from top to bottom. Nothing here may set off refresh() before the tables
// exist, so initial values, such as the 8 of the DR box, are set before their signals are
// connected.
void CollectionWindow::build_ui() {
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(16, 16, 16, 12);
    root->setSpacing(10);

    // Search, scan and export.
    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    search_ = new QLineEdit();
    search_->setPlaceholderText(QStringLiteral("Buscar por artista, álbum o carpeta…"));
    search_->setClearButtonEnabled(true);
    search_->setMinimumWidth(260);
    connect(search_, &QLineEdit::textChanged, this, &CollectionWindow::refresh);
    top->addWidget(search_, 1);
    scan_button_ = new QPushButton(QStringLiteral("&Explorar carpeta…"));
    scan_button_->setToolTip(QStringLiteral("Mide los álbumes de una carpeta y los añade al índice"));
    connect(scan_button_, &QPushButton::clicked, this, &CollectionWindow::choose_and_scan);
    top->addWidget(scan_button_);
    export_button_ = new QPushButton(QStringLiteral("E&xportar…"));
    export_button_->setToolTip(QStringLiteral("Guarda los álbumes del filtro actual en CSV o en una página HTML"));
    connect(export_button_, &QPushButton::clicked, this, &CollectionWindow::choose_and_export);
    top->addWidget(export_button_);
    root->addLayout(top);
    auto* find = new QShortcut(QKeySequence::Find, this);
    connect(find, &QShortcut::activated, this, [this] {
        search_->setFocus(Qt::ShortcutFocusReason);
        search_->selectAll();
    });

    // The filters.
    auto* filters = new QHBoxLayout();
    filters->setSpacing(6);
    filter_group_ = new QButtonGroup(this);
    filter_group_->setExclusive(true);
    // Indexed by Filter: the place of each entry must match its enum value, as the loop gives that
    // place to the group as the button's id and the click handler casts it back.
    const std::pair<QString, QString> names[FILTERS] = {
        {QStringLiteral("Todos"), QStringLiteral("Todos los álbumes del índice")},
        {QStringLiteral("Sospechosos"), QStringLiteral("Con pistas de posible upsampling, bits de relleno u origen con "
                                                       "pérdida, sin revisar")},
        {QStringLiteral("Edición mejor conocida"), QStringLiteral("Hay otra edición con un DR al menos 2 por encima, sin revisar")},
        {QStringLiteral("Errores"), QStringLiteral("Con pistas o carpetas que no se pudieron medir")},
        {QStringLiteral("Revisados"), QStringLiteral("Marcados como revisados")},
        {QStringLiteral("DR menor que…"), QStringLiteral("Con un DR de álbum por debajo del valor de al lado")},
    };
    for (int f = 0; f < FILTERS; ++f) {
        filter_buttons_[f] = make_filter_button(names[f].first, names[f].second);
        filter_group_->addButton(filter_buttons_[f], f);
        filters->addWidget(filter_buttons_[f]);
    }
    filter_buttons_[ALL]->setChecked(true);
    // idClicked comes from a user's click and not from setChecked(), so set_filter() can press a
    // button without being called again.
    connect(filter_group_, &QButtonGroup::idClicked, this, [this](int id) { set_filter(static_cast<Filter>(id)); });
    dr_below_ = new QSpinBox();
    dr_below_->setRange(1, 30);
    dr_below_->setValue(8);
    dr_below_->setToolTip(QStringLiteral("El DR de álbum por debajo del cual se muestra"));
    // Changing the number also switches to the DR filter, so the new value takes effect at once.
    connect(dr_below_, &QSpinBox::valueChanged, this, [this] { set_filter(DR_BELOW); });
    filters->addWidget(dr_below_);
    filters->addStretch(1);
    count_ = plain_label(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    filters->addWidget(count_);
    root->addLayout(filters);

    // A line for a scan of another program that holds the index.
    notice_ = plain_label(QStringLiteral("color: %1; font-size: 12px;").arg(YELLOW));
    notice_->setWordWrap(true);
    notice_->hide();
    root->addWidget(notice_);

    pages_ = new QStackedWidget();
    // Page 0 is the message and page 1 the tables; show_state() picks them by these numbers.
    message_page_ = build_message_page();
    pages_->addWidget(message_page_);
    pages_->addWidget(build_table_page());
    root->addWidget(pages_, 1);

    // The scan's progress, shown while one runs.
    progress_row_ = new QWidget();
    auto* progress = new QHBoxLayout(progress_row_);
    progress->setContentsMargins(0, 0, 0, 0);
    progress->setSpacing(10);
    progress_ = new QProgressBar();
    progress_->setTextVisible(false);
    progress_->setFixedHeight(8);
    progress->addWidget(progress_, 1);
    progress_text_ = plain_label(QStringLiteral("color: %1; font-size: 12px;").arg(TEXT));
    progress->addWidget(progress_text_);
    cancel_ = new QPushButton(QStringLiteral("&Cancelar"));
    cancel_->setToolTip(QStringLiteral("Detiene la exploración; lo ya medido se guarda"));
    connect(cancel_, &QPushButton::clicked, this, &CollectionWindow::cancel_scan);
    progress->addWidget(cancel_);
    progress_row_->hide();
    root->addWidget(progress_row_);

    status_ = plain_label(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    status_->setWordWrap(true);
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    root->addWidget(status_);
}

// Serves both a missing index and one that cannot be used; show_state() writes the text and leaves
// one of the two buttons visible.
QWidget* CollectionWindow::build_message_page() {
    auto* page = new QWidget();
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    layout->addStretch(1);
    message_ = plain_label(QStringLiteral("color: %1; font-size: 14px;").arg(TEXT));
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignCenter);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(message_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    message_scan_ = new QPushButton(QStringLiteral("Explorar carpeta…"));
    connect(message_scan_, &QPushButton::clicked, this, &CollectionWindow::choose_and_scan);
    buttons->addWidget(message_scan_);
    new_index_ = new QPushButton(QStringLiteral("Empezar un índice nuevo en otro sitio…"));
    new_index_->setToolTip(QStringLiteral("El índice actual se deja como está"));
    connect(new_index_, &QPushButton::clicked, this, &CollectionWindow::choose_new_index);
    buttons->addWidget(new_index_);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(2);
    return page;
}

QWidget* CollectionWindow::build_table_page() {
    auto* splitter = new QSplitter(Qt::Vertical);
    splitter->setChildrenCollapsible(false);
    splitter->setHandleWidth(8);

    albums_view_ = table_view(albums_, AlbumTableModel::BadgesRole, AlbumTableModel::VERDICT);
    albums_view_->setContextMenuPolicy(Qt::CustomContextMenu);
    QHeaderView* header = albums_view_->horizontalHeader();
    // Every column in sight at the window's first size; the last one stretches.
    const int widths[AlbumTableModel::COLUMNS] = {150, 180, 48, 92, 40, 60, 76, 230, 180, 150};
    for (int c = 0; c < AlbumTableModel::COLUMNS; ++c) header->resizeSection(c, widths[c]);
    // Sorting starts from the index's order (worst first); a third click on
    // a column goes back to it.
    header->setSortIndicatorClearable(true);
    // Cleared before sorting is enabled, because enabling it sorts at once by the indicator's
    // column.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    albums_view_->setSortingEnabled(true);
    connect(albums_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            &CollectionWindow::load_tracks);
    connect(albums_view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { inspect_album(index.row()); });
    connect(albums_view_, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        const QModelIndex index = albums_view_->indexAt(at);
        if (!index.isValid()) return;
        // Selected first, so that the detail below belongs to the album the menu acts on.
        select_album(index.row());
        // exec() returns when the menu closes, and the menu is deleted on leaving the `if`. The
        // position is relative to the viewport, not to the whole view with its header.
        if (auto menu = album_menu(index.row())) menu->exec(albums_view_->viewport()->mapToGlobal(at));
    });
    splitter->addWidget(albums_view_);

    auto* detail = new QWidget();
    auto* layout = new QVBoxLayout(detail);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    detail_heading_ = plain_label(QStringLiteral("color: %1; font-size: 13px; font-weight: bold;").arg(TEXT));
    detail_heading_->setWordWrap(true);
    detail_heading_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(detail_heading_);
    better_ = plain_label(QStringLiteral("color: %1; font-size: 12px;").arg(GREEN));
    better_->setWordWrap(true);
    better_->hide();
    layout->addWidget(better_);
    tracks_view_ = table_view(tracks_, TrackTableModel::BadgesRole, TrackTableModel::VERDICT);
    const int track_widths[TrackTableModel::COLUMNS] = {300, 44, 80, 62, 200, 200};
    for (int c = 0; c < TrackTableModel::COLUMNS; ++c) tracks_view_->horizontalHeader()->resizeSection(c, track_widths[c]);
    connect(tracks_view_, &QAbstractItemView::activated, this,
            [this](const QModelIndex& index) { inspect_track(index.row()); });
    layout->addWidget(tracks_view_, 1);
    splitter->addWidget(detail);
    splitter->setStretchFactor(0, 3);
    splitter->setStretchFactor(1, 2);
    return splitter;
}

// Turns the filter and the search box into a query. refresh() and export_to() both use it, so an
// export follows the same choice as the table.
collection::AlbumQuery CollectionWindow::query() const {
    collection::AlbumQuery q;
    switch (filter_) {
        case ALL: q.filter = collection::AlbumFilter::all; break;
        case SUSPICIOUS: q.filter = collection::AlbumFilter::suspicious; break;
        case BETTER_PRESSING: q.filter = collection::AlbumFilter::better_pressing; break;
        case ERRORS: q.filter = collection::AlbumFilter::errors; break;
        case REVIEWED: q.filter = collection::AlbumFilter::reviewed; break;
        // The DR limit goes in a field of its own and leaves `filter` at its default. FILTERS is
        // the number of filters, listed to complete the switch.
        case DR_BELOW: q.dr_below = dr_below_->value(); break;
        case FILTERS: break;
    }
    q.search = search_->text().trimmed().toStdString();
    return q;
}

void CollectionWindow::set_filter(Filter filter) {
    if (filter < 0 || filter >= FILTERS) return;
    filter_ = filter;
    // Needed when the spin box sets the filter; the exclusive group then releases the previous
    // button.
    if (!filter_buttons_[filter]->isChecked()) filter_buttons_[filter]->setChecked(true);
    refresh();
}

// Reads the albums for the current query and puts back the selection and the scroll position. An
// index that is not ready empties both tables and brings up the message page instead.
void CollectionWindow::refresh() {
    refresh_timer_.stop();
    if (!index_.ready()) {
        albums_->set_albums({});
        tracks_->set_tracks({});
        shown_album_ = -1;
        show_state();
        return;
    }
    std::vector<collection::AlbumRow> rows;
    try {
        rows = index_.albums(query());
    } catch (const collection::IndexError& e) {
        // The file changed under the window (replaced, damaged): say why.
        index_.open();
        set_status(QStringLiteral("No se pudo leer el índice: %1").arg(q(e.what())), true);
        refresh_timer_.stop();
        albums_->set_albums({});
        show_state();
        return;
    }
    // Taken before set_albums() replaces the rows: an album may move to another row, but keeps its
    // id.
    const std::int64_t selected = shown_album_;
    const int scroll = albums_view_->verticalScrollBar()->value();
    albums_->set_albums(std::move(rows));
    const int row = albums_->row_of(selected);
    if (row >= 0) {
        select_album(row);
    } else {
        // The album is no longer among the rows, so the detail follows the view's current row,
        // which may be none.
        shown_album_ = -1;
        load_tracks();
    }
    // Comes after the selection, since making a row current can scroll the table to it.
    albums_view_->verticalScrollBar()->setValue(scroll);
    const int shown = albums_->rowCount();
    count_->setText(q(thousands(shown)) + (shown == 1 ? QStringLiteral(" álbum") : QStringLiteral(" álbumes")));
    show_state();
    emit albums_shown();
}

// Calls load_tracks() itself because the view reports a change of row, and a refresh may leave the
// same row current with new data. When the row does change, the tracks are read twice.
void CollectionWindow::select_album(int row) {
    const QModelIndex index = albums_->index(row, 0);
    if (!index.isValid()) return;
    albums_view_->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    load_tracks();
}

// Fills the detail from the view's current row and records the album's id in shown_album_, by
// which refresh() finds it again. With no current row, row() is -1, there is no album and the
// detail is emptied.
void CollectionWindow::load_tracks() {
    const int row = albums_view_->selectionModel()->currentIndex().row();
    const collection::AlbumRow* album = albums_->album_at(row);
    if (!album) {
        shown_album_ = -1;
        tracks_->set_tracks({});
        detail_heading_->setText(albums_->rowCount() ? QStringLiteral("Elige un álbum para ver sus pistas") : QString());
        better_->hide();
        return;
    }
    shown_album_ = album->id;
    std::vector<collection::TrackRow> tracks;
    try {
        tracks = index_.tracks(album->id);
    } catch (const collection::IndexError& e) {
        // The heading is still written below; the track table is left empty.
        set_status(QStringLiteral("No se pudieron leer las pistas: %1").arg(q(e.what())), true);
    }
    tracks_->set_tracks(std::move(tracks));

    QString heading = q(album->artist.value_or("—")) + QStringLiteral("  —  ") +
                      albums_->data(albums_->index(row, AlbumTableModel::ALBUM)).toString();
    if (album->year) heading += QStringLiteral(" (") + q(*album->year) + QStringLiteral(")");
    heading += QStringLiteral("\n") + q(album->folder);
    if (albums_->folder_missing(row)) heading += QStringLiteral("  (la carpeta ya no está)");
    if (album->folder_error) heading += QStringLiteral("\n") + q(*album->folder_error);
    if (album->reviewed)
        heading += album->review_note.empty() ? QStringLiteral("\nRevisado")
                                              : QStringLiteral("\nRevisado: ") + q(album->review_note);
    detail_heading_->setText(heading);
    if (album->better_pressing) {
        QString text = QStringLiteral("Edición mejor conocida: ") + q(better_pressing_text(*album->better_pressing));
        if (album->album_dr) text += QStringLiteral("  (esta: DR %1)").arg(*album->album_dr);
        better_->setText(text);
        better_->show();
    } else {
        better_->hide();
    }
}

// Shows the tables for a ready index. Otherwise it shows the message page, where a missing index
// offers a scan to create it and any other state offers a new index elsewhere.
void CollectionWindow::show_state() {
    const bool table = index_.ready();
    pages_->setCurrentIndex(table ? 1 : 0);
    if (!table) {
        const bool missing = index_.state() == IndexView::State::missing;
        QString text = index_.problem();
        if (missing)
            text += QStringLiteral("\n\nExplora una carpeta de música: se miden sus álbumes y el índice guarda lo medido, "
                                   "así que la próxima vez solo se mide lo que haya cambiado.");
        else
            text += QStringLiteral("\n\nEl índice no se puede usar. Puedes empezar uno nuevo en otro sitio; "
                                   "el actual se deja como está.");
        message_->setText(text);
        message_scan_->setVisible(missing);
        new_index_->setVisible(!missing);
        count_->clear();
    }
    update_actions();
}

// Works from the state of the index, a scan here and a scan elsewhere, so it has to be called
// after a change to one of them. A missing index still allows a scan, which creates it, while
// searching, filtering and exporting need a ready one.
void CollectionWindow::update_actions() {
    const bool ready = index_.ready();
    const bool usable = index_.state() != IndexView::State::unusable;
    scan_button_->setEnabled(!scanning() && !read_only_ && usable);
    // Does not ask for a usable index, as show_state() hides this button when the index is
    // unusable.
    message_scan_->setEnabled(!scanning() && !read_only_);
    export_button_->setEnabled(ready);
    search_->setEnabled(ready);
    for (QPushButton* b : filter_buttons_) b->setEnabled(ready);
    dr_below_->setEnabled(ready);
}

void CollectionWindow::set_status(const QString& text, bool error) {
    status_->setText(text);
    // on_scan_done() puts its list of problems here, and it would otherwise stay under a later
    // message.
    status_->setToolTip(QString());
    status_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(error ? RED : MUTED));
}

// Compares whether another program holds the index with read_only_ and acts on a change alone, so
// the timer can call it on each tick. A scan of this window is left out of the test, since it uses
// the index itself.
void CollectionWindow::check_busy() {
    const bool busy = !scanning() && index_.state() != IndexView::State::unusable && index_.busy();
    if (busy == read_only_) return;
    read_only_ = busy;
    if (busy) {
        notice_->setText(QStringLiteral("Otra exploración (pellora-scan) está usando el índice: se muestra en modo de "
                                        "solo lectura y se pone al día cada pocos segundos."));
        notice_->show();
        busy_timer_.start();
    } else {
        notice_->hide();
        busy_timer_.stop();
    }
    update_actions();
}

// True means that the window may close. ask_stop_, if set, answers in place of the dialog, whose
// default is No.
bool CollectionWindow::confirm_stop_scan() {
    if (!scanning()) return true;
    const bool stop = ask_stop_ ? ask_stop_(this)
                                : QMessageBox::question(this, QStringLiteral("Exploración en curso"),
                                                        QStringLiteral("Hay una exploración en curso. ¿Detenerla y "
                                                                       "cerrar? Lo ya medido se guarda."),
                                                        QMessageBox::Yes | QMessageBox::No,
                                                        QMessageBox::No) == QMessageBox::Yes;
    if (!stop) return false;
    // The scan may have ended while the question was open; cancel_scan() checks for that.
    cancel_scan();
    return true;
}

// Closing after a yes does not wait for the worker, as cancel_scan() only asks it to stop; the
// wait is in the destructor.
void CollectionWindow::closeEvent(QCloseEvent* event) {
    if (!confirm_stop_scan()) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void CollectionWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, such as a restore after minimising, and do
    // not reload. During a scan there is no need either, as its end opens the index again.
    if (event->spontaneous() || scanning()) return;
    // Shown again: a scan of another program may have changed the index,
    // and folders may have come or gone.
    index_.open();
    albums_->forget_folders();
    check_busy();
    refresh();
}

}  // namespace pellora
