/*
 * Shows the DR of the files in a folder while a worker measures them. The constructor builds the
 * widgets, connects the worker's signals and starts it; each track reported adds a row to rows_
 * and the table is drawn again from all of them. The end of the work hides the busy bar and adds a
 * summary of those rows, while an error puts its message where the table was.
 */
#include "pellora/folder_dr_dialog.h"

#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QScrollArea>
#include <QVBoxLayout>

#include "pellora/palette.h"
#include "pellora/text_format.h"

namespace pellora {

FolderDRDialog::FolderDRDialog(const QString& folder, QWidget* parent, DrFn fn) : QDialog(parent) {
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

    // cleanPath() drops a trailing slash, after which fileName() would be empty: "/music/Album/"
    // gives "Album". A root such as "/" still has no name, so the folder is then shown as it was
    // given.
    QString name = QFileInfo(QDir::cleanPath(folder)).fileName();
    if (name.isEmpty()) name = folder;
    auto* title = new QLabel(name, this);
    // Plain text keeps a folder name that contains something like "<b>" from being read as markup.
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
    table_ = new QLabel();
    table_->setTextFormat(Qt::RichText);
    table_->setWordWrap(true);
    table_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
    table_->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 12px; background-color: %2; "
                                         "border: 1px solid %3; border-radius: 6px; padding: 10px; }")
                              .arg(TEXT, PANEL, BORDER));
    // The label was made without a parent; from here the scroll area owns and deletes it.
    scroll->setWidget(table_);

    busy_ = new QProgressBar(this);
    // A range of 0 to 0 makes Qt show a moving busy indicator instead of a percentage.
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
    summary_->hide();

    layout->addWidget(subtitle);
    layout->addWidget(title);
    layout->addWidget(scroll, 1);
    layout->addWidget(busy_);
    layout->addWidget(summary_);

    worker_ = std::make_unique<FolderDRWorker>(folder, std::move(fn));
    connect(worker_.get(), &FolderDRWorker::track_done, this, &FolderDRDialog::_on_track);
    connect(worker_.get(), &FolderDRWorker::all_done, this, &FolderDRDialog::_on_done);
    connect(worker_.get(), &FolderDRWorker::error, this, &FolderDRDialog::_on_error);
    // Started last, once the widgets the slots use exist and the signals are connected, so that no
    // early result is lost.
    worker_->start();
}

FolderDRDialog::~FolderDRDialog() {
    if (worker_) {
        // Disconnected before the wait, so that a track finishing meanwhile does not call slots of
        // a dialog that is being destroyed.
        worker_->disconnect(this);
        worker_.reset();  // interrupts and waits
    }
}

// The track number is ignored: rows stand in the order in which the signals arrive.
void FolderDRDialog::_on_track(int, const QString& file_name, const QString& dr) {
    rows_.push_back({clean_track_name(file_name.toStdString()), dr.toStdString()});
    _rebuild_table();
}

// The label holds a single HTML text, so a new row means building the whole table again.
void FolderDRDialog::_rebuild_table() {
    table_->setText(QString::fromStdString(folder_table_html(rows_)));
}

void FolderDRDialog::_on_done() {
    busy_->hide();
    finished_ = true;
    auto summary = folder_summary(rows_);
    // Without a summary for these rows the label stays hidden, as the constructor left it.
    if (!summary) return;
    summary_->setText(QString::fromStdString(folder_summary_html(*summary)));
    summary_->show();
}

void FolderDRDialog::_on_error(const QString& message) {
    busy_->hide();
    finished_ = true;
    // The label reads rich text, so the message is escaped to show "<" or "&" literally. Rows
    // already received stay in rows_ but are no longer on screen.
    table_->setText(QStringLiteral("<span style=\"color:%1;\">%2</span>")
                        .arg(RED, QString::fromStdString(html_escape(message.toStdString()))));
}

}  // namespace pellora
