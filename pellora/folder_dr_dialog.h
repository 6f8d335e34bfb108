// "Resumen dinámico del álbum": the DR of each file of one folder as it is
// measured, then the album's mean, range and a consistency sentence.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <memory>
#include <vector>

#include "pellora/folder_dr_worker.h"
#include "pellora/folder_summary.h"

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
    bool finished() const { return finished_; }

private slots:
    void _on_track(int index, const QString& file_name, const QString& dr);
    void _on_done();
    void _on_error(const QString& message);

private:
    void _rebuild_table();

    std::vector<FolderRow> rows_;
    QLabel* table_;
    QProgressBar* busy_;
    QLabel* summary_;
    bool finished_ = false;
    std::unique_ptr<FolderDRWorker> worker_;
};

}  // namespace pellora
