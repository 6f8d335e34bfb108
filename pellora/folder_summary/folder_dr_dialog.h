// "Resumen dinámico del álbum": the DR of each file of one folder as it is
// measured ("n / N" while it runs), then the album's mean, range and a
// consistency sentence; the summary can be copied or saved as text or CSV.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <memory>
#include <vector>

#include "pellora/workers/folder_dr_worker.h"
#include "pellora/folder_summary/folder_summary.h"

namespace pellora {

class FolderDRDialog : public QDialog {
    Q_OBJECT
public:
    // Starts measuring at once. `fn` defaults to the pipeline's DR bridge.
    FolderDRDialog(const QString& folder, QWidget* parent = nullptr, DrFn fn = {});
    // Stops the worker after its current file and waits for it.
    ~FolderDRDialog() override;

    const std::vector<FolderRow>& rows() const { return rows_; }
    QLabel* table_label() const { return table_; }
    QLabel* summary_label() const { return summary_; }
    QProgressBar* busy_bar() const { return busy_; }
    QLabel* progress_label() const { return progress_; }
    QLabel* note_label() const { return note_; }
    QPushButton* copy_button() const { return copy_; }
    QPushButton* save_button() const { return save_; }
    bool finished() const { return finished_; }

    // The summary as plain text (what "Copiar" puts on the clipboard).
    QString summary_text() const;
    void copy_to_clipboard();
    // Writes the summary to `path`: CSV when it ends in ".csv" (any case),
    // else plain text. Returns an empty text, or why it could not be written.
    QString save_to(const QString& path);

private slots:
    void _on_listed(int total);
    void _on_track(int index, const QString& file_name, const QString& dr);
    void _on_done();
    void _on_error(const QString& message);

private:
    void _rebuild_table();
    void _ask_and_save();
    void _show_progress();

    std::vector<FolderRow> rows_;
    QLabel* table_;
    QProgressBar* busy_;
    QLabel* summary_;
    QLabel* progress_;
    QLabel* note_;
    QPushButton* copy_;
    QPushButton* save_;
    QString folder_;
    QString folder_name_;
    int total_ = 0;
    bool finished_ = false;
    std::unique_ptr<FolderDRWorker> worker_;
};

}  // namespace pellora
