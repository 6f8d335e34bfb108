// The thread that measures the DR of every FLAC, DSF and DFF file directly in
// one folder, two files at a time, reporting them in name order.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <string>

#include "pellora/workers/task_thread.h"

namespace pellora {

using DrFn = std::function<std::string(const std::string& path)>;

class FolderDRWorker : public TaskThread {
    Q_OBJECT
public:
    static const QStringList EXTS;  // ".flac", ".dsf", ".dff"

    // `fn` defaults to the meter's DR measurement (lookup::calc_dr).
    explicit FolderDRWorker(QString folder, DrFn fn = {}, QObject* parent = nullptr);
    ~FolderDRWorker() override;

    // The accepted file names of the folder, sorted by character code.
    // Throws std::runtime_error with a Spanish message when it cannot be listed.
    static std::vector<std::string> audio_files(const std::string& folder);

signals:
    // Every signal is emitted on the GUI thread (see TaskThread).
    // How many files will be measured, before the first one is.
    void files_listed(int total);
    void track_done(int index, const QString& file_name, const QString& dr);
    void all_done();
    void error(const QString& message);

protected:
    // Starts no further file once a stop is requested.
    void work() override;

private:
    QString folder_;
    DrFn fn_;
};

}  // namespace pellora
