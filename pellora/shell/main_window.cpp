#include "pellora/shell/main_window.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>
#include <system_error>

#include "lookup/pipeline/lookup.h"
#include "lookup/services/settings.h"
#include "pellora/release/cover_label.h"
#include "pellora/report/dr_badge.h"
#include "pellora/report/dr_comparisons.h"
#include "pellora/report/drop_zone.h"
#include "pellora/report/file_error_panel.h"
#include "pellora/folder_summary/folder_dr_dialog.h"
#include "pellora/pictures/image_display.h"
#include "pellora/report/loudness_panel.h"
#include "pellora/report/meta_row.h"
#include "pellora/report/notes_list.h"
#include "pellora/look/palette.h"
#include "pellora/pictures/picture_tabs.h"
#include "pellora/shell/prefs_dialog.h"
#include "pellora/report/provenance_badge.h"
#include "pellora/shell/recent_files.h"
#include "pellora/look/text_format.h"
#include "pellora/shell/window_menus.h"
#include "pellora/look/qt_text.h"

namespace pellora {
namespace {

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

}  // namespace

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
      resolve_fn_(std::move(resolve_fn)),
      recent_(std::make_unique<RecentFiles>()) {
    setWindowTitle(QStringLiteral("Pellora"));
    setMinimumSize(780, 700);
    _build_menu();
    _build_ui();

    const lookup::Config cfg = lookup::load_config();
    auto empty = [&](const char* key) {
        auto it = cfg.find(key);
        return it == cfg.end() || !it->is_string() || it->get<std::string>().empty();
    };
    if (empty("acoustid_key") || empty("discogs_key"))
        status_->setText(QStringLiteral("⚠ Configura tus API keys en Pellora → Preferencias"));
}

MainWindow::~MainWindow() {
    if (worker) {
        worker->disconnect(this);
        worker.reset();  // stops the lookup and waits for its end
    }
    if (alt_worker) {
        alt_worker->disconnect(this);
        alt_worker.reset();  // waits for the resolution to end
    }
    // Retired alternative workers are children: QObject waits for them.
}

void MainWindow::_build_menu() {
    menus_ = new WindowMenus(menuBar(), *recent_, this);
    connect(menus_, &WindowMenus::open_file, this, [this] { _on_file(QString()); });
    connect(menus_, &WindowMenus::open_folder, this, &MainWindow::_open_folder_dr);
    connect(menus_, &WindowMenus::open_recent, this, &MainWindow::_start_lookup);
    connect(menus_, &WindowMenus::preferences, this, &MainWindow::_show_prefs);
    connect(menus_, &WindowMenus::about, this, [this] { show_about(this); });
    connect(menus_, &WindowMenus::quit, this, [] { QCoreApplication::quit(); });
}

void MainWindow::_build_ui() {
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background-color: %1; border: none; }").arg(BG));
    setCentralWidget(scroll);

    auto* root = new QWidget();
    auto* layout = new QVBoxLayout(root);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);
    scroll->setWidget(root);

    report_ = _build_report();
    layout->addWidget(report_);
    file_error_ = new FileErrorPanel();
    layout->addWidget(file_error_);
    notes_ = new NotesList();
    layout->addWidget(notes_);

    progress_ = new QProgressBar();
    progress_->setRange(0, 0);
    progress_->setFixedHeight(4);
    progress_->setTextVisible(false);
    progress_->hide();
    layout->addWidget(progress_);

    status_ = plain_label();
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setStyleSheet(QStringLiteral("color: %1; font-size: 12px;").arg(MUTED));
    layout->addWidget(status_);

    drop_zone_ = new DropZone();
    connect(drop_zone_, &DropZone::file_dropped, this, &MainWindow::_on_file);
    layout->addWidget(drop_zone_);
    // A window taller than the report keeps the spare room below it.
    layout->addStretch();
}

// The report itself: cover and metadata, DR, comparisons, loudness,
// pictures and interpretation.
QWidget* MainWindow::_build_report() {
    auto* report = new QWidget();
    auto* layout = new QVBoxLayout(report);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);

    // Top row: cover with its release navigation, then the metadata block.
    auto* top = new QHBoxLayout();
    top->setSpacing(24);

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
                                  "QPushButton:disabled { color: %5; border-color: %5; }")
                                  .arg(PANEL, MUTED, BORDER, ACCENT, BG);
    btn_prev_ = new QPushButton(QStringLiteral("◀"));
    btn_next_ = new QPushButton(QStringLiteral("▶"));
    for (QPushButton* b : {btn_prev_, btn_next_}) {
        b->setFixedSize(32, 24);
        b->setStyleSheet(nav_style);
        b->hide();
    }
    release_counter_ = plain_label();
    release_counter_->setAlignment(Qt::AlignCenter);
    // Wide enough for "10/11  ·  100%", so the arrows stay put while stepping.
    release_counter_->setMinimumWidth(96);
    release_counter_->setStyleSheet(_counter_style(MUTED));
    connect(btn_prev_, &QPushButton::clicked, this, &MainWindow::_prev_release);
    connect(btn_next_, &QPushButton::clicked, this, &MainWindow::_next_release);
    nav->addStretch();
    nav->addWidget(btn_prev_);
    nav->addWidget(release_counter_);
    nav->addWidget(btn_next_);
    nav->addStretch();
    cover_column->addLayout(nav);
    top->addLayout(cover_column);

    auto* meta = new QVBoxLayout();
    meta->setSpacing(10);
    meta->addStretch();
    title_ = plain_label(QStringLiteral("—"));
    QFont title_font = title_->font();
    title_font.setPointSize(16);
    title_font.setBold(true);
    title_->setFont(title_font);
    title_->setWordWrap(true);
    meta->addWidget(title_);
    meta->addSpacing(4);
    struct Row { const char* caption; QLabel** value; };
    const Row rows[] = {{"Artista", &artist_}, {"Álbum", &album_},    {"Año", &year_},
                        {"Sello", &label_},    {"País", &country_},   {"Soporte", &media_},
                        {"Archivo", &file_},   {"Sample rate", &rate_}};
    provenance_ = new ProvenanceBadge();
    for (const Row& row : rows) {
        *row.value = plain_label(QStringLiteral("—"));
        QHBoxLayout* line = meta_row(QString::fromUtf8(row.caption), *row.value);
        if (row.value == &rate_) {
            // The provenance badge right after the stream facts.
            line->setStretchFactor(rate_, 0);
            line->addSpacing(8);
            line->addWidget(provenance_, 0, Qt::AlignVCenter);
            line->addStretch(1);
        }
        meta->addLayout(line);
    }
    meta->addSpacing(4);
    path_ = plain_label();
    path_->setWordWrap(true);
    path_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));
    meta->addWidget(path_);
    meta->addStretch();
    top->addLayout(meta, 1);
    layout->addLayout(top);

    layout->addWidget(separator());
    dr_badge_ = new DRBadge();
    layout->addWidget(dr_badge_);
    comparisons_ = new DRComparisons();
    layout->addWidget(comparisons_);
    layout->addWidget(separator());
    loudness_ = new LoudnessPanel();
    layout->addWidget(loudness_);
    layout->addWidget(separator());

    tabs_ = new PictureTabs();
    tabs_->setStyleSheet(QStringLiteral(
                             "QTabWidget::pane { border: 1px solid %1; border-radius: 6px; background-color: %2; }"
                             "QTabBar::tab { background-color: %2; color: %3; border: 1px solid %1; "
                             "border-bottom: none; border-top-left-radius: 6px; border-top-right-radius: 6px; "
                             "padding: 6px 16px; font-size: 12px; }"
                             "QTabBar::tab:selected { color: %4; background-color: %5; }")
                             .arg(BORDER, PANEL, MUTED, ACCENT, BG));
    waveform_ = new WaveformView();
    spectrogram_ = new SpectrogramView();
    tabs_->addTab(waveform_, QStringLiteral("Waveform"));
    tabs_->addTab(spectrogram_, QStringLiteral("Spectrogram"));
    layout->addWidget(tabs_);
    layout->addWidget(separator());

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
    interpretation_->hide();
    layout->addWidget(interpretation_);
    return report;
}

void MainWindow::_on_file(const QString& path) {
    QString chosen = path;
    if (chosen.isEmpty()) {
        chosen = QFileDialog::getOpenFileName(this, QStringLiteral("Abrir archivo de audio"),
                                              recent_->start_folder(QDir::homePath()),
                                              QStringLiteral("Audio (*.flac *.dsf *.FLAC *.DSF)"));
        if (!chosen.isEmpty()) recent_->set_last_folder(QFileInfo(chosen).absolutePath());
    }
    if (chosen.isEmpty()) return;
    _start_lookup(chosen);
}

void MainWindow::_start_lookup(const QString& path) {
    if (busy_) return;
    _reset_fields();
    path_->setText(path);

    // A path the pipeline would refuse (not there, a folder, not readable)
    // is reported at once instead of being handed to it.
    const std::string file = path.toStdString();
    if (const auto why = lookup::unreadable_reason(file)) {
        status_->setText(QStringLiteral("Error: ") + q(*why));
        emit report_ready();
        return;
    }
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    file_->setText(ec ? QStringLiteral("—") : q(file_line(file, size)));
    recent_->add(path);
    menus_->rebuild_recent();

    _set_busy(true);
    _show_pending();
    worker = std::make_unique<Worker>(path, lookup_fn_);
    connect(worker.get(), &Worker::status, this, &MainWindow::_on_status);
    connect(worker.get(), &Worker::section, this, &MainWindow::_on_section);
    connect(worker.get(), &Worker::progress, this, &MainWindow::_on_progress);
    connect(worker.get(), &Worker::done, this, &MainWindow::_on_done);
    connect(worker.get(), &Worker::error, this, &MainWindow::_on_error);
    connect(worker.get(), &QThread::finished, this, &MainWindow::_on_worker_finished);
    worker->start();
}

void MainWindow::_set_busy(bool busy) {
    busy_ = busy;
    progress_->setRange(0, 0);
    progress_->setVisible(busy);
    drop_zone_->setEnabled(!busy);
    menus_->set_busy(busy);
}

void MainWindow::_on_worker_finished() {
    if (sender() != worker.get()) return;
    _set_busy(false);
}

void MainWindow::_on_status(const QString& text) {
    if (sender() != worker.get()) return;
    status_->setText(text);
}

void MainWindow::_on_error(const QString& text) {
    if (sender() != worker.get()) return;
    _clear_report();
    status_->setText(QStringLiteral("Error: ") + text);
    emit report_ready();
}

void MainWindow::_reset_fields() {
    _clear_report();
    file_->setText(QStringLiteral("—"));
    path_->clear();
    status_->clear();
    _releases.clear();
    _release_idx = 0;
    _alt_ids.clear();
    _current_path.clear();
    _fallback_cover.clear();
    seen_ = 0;
    // Whatever is still being resolved belongs to the file that is leaving.
    ++generation_;
    _retire_alt_worker();
}

void MainWindow::_open_folder_dr() {
    QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Seleccionar carpeta con FLAC o DSF"),
                                                       recent_->start_folder(QString()), QFileDialog::ShowDirsOnly);
    if (folder.isEmpty()) return;
    recent_->set_last_folder(folder);
    open_folder_summary(folder);
}

void MainWindow::open_folder_summary(const QString& folder) {
    // Owned by the window; closing only hides it, so its worker runs on.
    auto* dialog = new FolderDRDialog(folder, this, dr_fn_);
    dialog->setModal(false);
    dialog->show();
}

void MainWindow::_show_prefs() {
    PrefsDialog dialog(this);
    if (dialog.exec() == QDialog::Accepted) status_->setText(QStringLiteral("API keys guardadas"));
}

}  // namespace pellora
