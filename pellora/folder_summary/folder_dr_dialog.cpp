/*
 * Builds the album window, starts a worker on the folder and turns the worker's signals into what
 * is shown. Each measured file becomes an entry in rows_, and the table, the count, the closing
 * summary and the text or CSV taken away are all made from those entries, so a row has to be
 * stored before anything is redrawn. The listing signal sets total_ and gives the bar its range.
 * The done and error signals both end the run by hiding the bar and the count and setting
 * finished_.
 */
#include "pellora/folder_summary/folder_dr_dialog.h"

#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFont>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QSaveFile>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pellora/folder_summary/folder_export.h"
#include "pellora/look/palette.h"
#include "pellora/look/text_format.h"

namespace pellora {

// Widgets are created first, then the signals are connected, and the worker starts last. The slots
// write through raw member pointers that hold no valid address until they are assigned here, so a
// new widget used by a slot belongs above the start.
FolderDRDialog::FolderDRDialog(const QString& folder, QWidget* parent, DrFn fn) : QDialog(parent), folder_(folder) {
    setWindowTitle(QStringLiteral("Resumen dinámico del álbum"));
    setMinimumSize(520, 400);
    resize(580, 500);
    setStyleSheet(QStringLiteral("QDialog { background-color: %1; color: %2; } QLabel { background: transparent; }")
                      .arg(BG, TEXT));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(8);

    auto* subtitle = new QLabel(QStringLiteral("Resumen dinámico del álbum"), this);
    subtitle->setTextFormat(Qt::PlainText);
    subtitle->setAlignment(Qt::AlignCenter);
    subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 10px;").arg(MUTED));

    // cleanPath drops a trailing slash, without which fileName() would be empty: "/music/Album/"
    // gives "Album". The root folder still has no last part, so the path is then shown as it was
    // passed in.
    QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (name.isEmpty()) name = folder;
    folder_name_ = name;
    auto* title = new QLabel(name, this);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSize(14);
    font.setBold(true);
    title->setFont(font);
    title->setStyleSheet(QStringLiteral("color: %1;").arg(TEXT));

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background-color: %1; border: none; }").arg(BG));
    // Has no parent here because setWidget below hands it to the scroll area, which then owns it.
    // The label renders rich text, so file names and messages must be escaped before they reach
    // it.
    table_ = new QLabel();
    table_->setTextFormat(Qt::RichText);
    table_->setWordWrap(true);
    table_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    table_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; background-color: %2; "
                                         "border: 1px solid %3; border-radius: 6px; padding: 10px; }")
                              .arg(TEXT, PANEL, BORDER));
    scroll->setWidget(table_);

    busy_ = new QProgressBar(this);
    // An empty range makes Qt draw a moving busy bar, which fits the time before the number of
    // files is known.
    busy_->setRange(0, 0);
    busy_->setFixedHeight(4);
    busy_->setTextVisible(false);
    busy_->setStyleSheet(QStringLiteral("QProgressBar { background-color: %1; border: none; border-radius: 2px; } "
                                        "QProgressBar::chunk { background-color: %2; border-radius: 2px; }")
                             .arg(PANEL, ACCENT));

    summary_ = new QLabel(this);
    summary_->setTextFormat(Qt::RichText);
    summary_->setAlignment(Qt::AlignCenter);
    summary_->setWordWrap(true);
    summary_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));
    // Stays hidden until _on_done has a summary to show; a folder without any measured DR never
    // shows it.
    summary_->hide();

    // "n / N" beside the bar while the files are measured.
    progress_ = new QLabel(this);
    progress_->setTextFormat(Qt::PlainText);
    progress_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));
    progress_->hide();
    auto* progress_row = new QHBoxLayout();
    progress_row->setSpacing(8);
    progress_row->addWidget(busy_, 1);
    progress_row->addWidget(progress_);

    // Copy and save, usable as soon as there is a row; what they write is
    // what the table shows at that moment.
    copy_ = new QPushButton(QStringLiteral("&Copiar"), this);
    save_ = new QPushButton(QStringLiteral("&Guardar…"), this);
    copy_->setToolTip(QStringLiteral("Copia la tabla y el resumen como texto"));
    save_->setToolTip(QStringLiteral("Guarda la tabla y el resumen como texto (.txt) o CSV (.csv)"));
    copy_->setEnabled(false);
    save_->setEnabled(false);
    connect(copy_, &QPushButton::clicked, this, &FolderDRDialog::copy_to_clipboard);
    connect(save_, &QPushButton::clicked, this, &FolderDRDialog::_ask_and_save);
    note_ = new QLabel(this);
    // Plain text, because the note repeats a path and a system error message that could contain
    // markup characters.
    note_->setTextFormat(Qt::PlainText);
    note_->setWordWrap(true);
    note_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(note_, 1);
    buttons->addWidget(copy_);
    buttons->addWidget(save_);

    layout->addWidget(subtitle);
    layout->addWidget(title);
    layout->addWidget(scroll, 1);
    layout->addLayout(progress_row);
    layout->addWidget(summary_);
    layout->addLayout(buttons);

    worker_ = std::make_unique<FolderDRWorker>(folder, std::move(fn));
    connect(worker_.get(), &FolderDRWorker::files_listed, this, &FolderDRDialog::_on_listed);
    connect(worker_.get(), &FolderDRWorker::track_done, this, &FolderDRDialog::_on_track);
    connect(worker_.get(), &FolderDRWorker::all_done, this, &FolderDRDialog::_on_done);
    connect(worker_.get(), &FolderDRWorker::error, this, &FolderDRDialog::_on_error);
    // Started only once all four signals are connected, so that none can be emitted before its
    // slot is attached.
    worker_->start();
}

FolderDRDialog::~FolderDRDialog() {
    if (worker_) {
        // Cut the signals first, so that no slot runs on a dialog that is being torn down while
        // the worker finishes its current file.
        worker_->disconnect(this);
        worker_.reset();  // interrupts and waits
    }
}

// Gives the count its "N". Until this has run total_ is 0, and _on_track leaves the bar and the
// count alone.
void FolderDRDialog::_on_listed(int total) {
    total_ = total;
    // The bar now counts files instead of just moving.
    busy_->setRange(0, total);
    busy_->setValue(0);
    _show_progress();
}

// Counts stored rows rather than using the index from the signal, so the row must already be in
// rows_. With 3 rows of 12 files the label reads "3 / 12" and the bar stands at 3.
void FolderDRDialog::_show_progress() {
    progress_->setText(QStringLiteral("%1 / %2").arg(rows_.size()).arg(total_));
    progress_->show();
    busy_->setValue(static_cast<int>(rows_.size()));
}

// The index is ignored: rows are kept in order of arrival and numbered by their position. The
// file's own name is stored beside the display name because the CSV writes both.
void FolderDRDialog::_on_track(int, const QString& file_name, const QString& dr) {
    rows_.push_back({clean_track_name(file_name.toStdString()), dr.toStdString(), file_name.toStdString()});
    _rebuild_table();
    if (total_ > 0) _show_progress();
    copy_->setEnabled(true);
    save_->setEnabled(true);
}

// Uses the same folder_text call as a saved ".txt", so clipboard and file have the same content
// for the same rows.
QString FolderDRDialog::summary_text() const {
    return QString::fromStdString(folder_text(folder_name_.toStdString(), rows_));
}

void FolderDRDialog::copy_to_clipboard() {
    QGuiApplication::clipboard()->setText(summary_text());
    note_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(MUTED));
    note_->setText(QStringLiteral("Resumen copiado al portapapeles"));
}

// The ending of the path alone decides the format; the filter picked in the file dialog plays no
// part here. The result is both shown in the note and returned, an empty text meaning success.
QString FolderDRDialog::save_to(const QString& path) {
    const bool csv = path.endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive);
    const std::string content = csv ? folder_csv(rows_) : folder_text(folder_name_.toStdString(), rows_);
    // QSaveFile writes to a temporary file and replaces the target only in commit(). After a
    // failed open or a short write commit() is not reached, so a file already at that path keeps
    // its old content.
    QSaveFile file(path);
    QString why;
    if (!file.open(QIODevice::WriteOnly))
        why = file.errorString();
    else if (file.write(content.data(), static_cast<qint64>(content.size())) != static_cast<qint64>(content.size()))
        why = file.errorString();
    else if (!file.commit())
        why = file.errorString();
    // The colour is set on every save, since an earlier failure may have left the note red.
    note_->setStyleSheet(QStringLiteral("color: %1; font-size: 11px;").arg(why.isEmpty() ? MUTED : RED));
    // Name and reason go into one arg call, so a "%2" inside a file name is not taken for a
    // placeholder.
    note_->setText(why.isEmpty() ? QStringLiteral("Guardado en %1").arg(QDir::toNativeSeparators(path))
                                 : QStringLiteral("No se pudo guardar %1: %2").arg(QFileInfo(path).fileName(), why));
    return why;
}

void FolderDRDialog::_ask_and_save() {
    const QString text_filter = QStringLiteral("Texto (*.txt)");
    const QString csv_filter = QStringLiteral("CSV (*.csv)");
    // The file dialog overwrites this with the filter the user picks. "Album" with the CSV filter
    // becomes "Album.csv", and save_to then recognises that ending.
    QString chosen_filter = text_filter;
    QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Guardar resumen"),
                                                QDir(folder_).filePath(folder_name_ + QStringLiteral(".txt")),
                                                text_filter + QStringLiteral(";;") + csv_filter, &chosen_filter);
    // An empty path means the user cancelled; the note keeps its last text.
    if (path.isEmpty()) return;
    // A name without an extension takes the chosen kind's.
    if (QFileInfo(path).suffix().isEmpty())
        path += chosen_filter == csv_filter ? QStringLiteral(".csv") : QStringLiteral(".txt");
    save_to(path);
}

// Renders the whole table again for each new row, because the label holds a single HTML document.
void FolderDRDialog::_rebuild_table() {
    table_->setText(QString::fromStdString(folder_table_html(rows_)));
}

void FolderDRDialog::_on_done() {
    busy_->hide();
    progress_->hide();  // the count has done its job; the summary follows
    finished_ = true;
    // Empty when every row is "NA" or there are no rows. finished_ is already set by then, so the
    // run still counts as ended.
    auto summary = folder_summary(rows_);
    if (!summary) return;
    summary_->setText(QString::fromStdString(folder_summary_html(*summary)));
    summary_->show();
}

// The message takes the place of the table and is escaped because that label renders rich text. No
// summary is made on this path, and rows_ is left as it is.
void FolderDRDialog::_on_error(const QString& message) {
    busy_->hide();
    progress_->hide();
    finished_ = true;
    table_->setText(QStringLiteral("<span style=\"color:%1;\">%2</span>")
                        .arg(RED, QString::fromStdString(html_escape(message.toStdString()))));
}

}  // namespace pellora
