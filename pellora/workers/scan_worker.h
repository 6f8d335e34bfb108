// The thread that runs one scan of the collection: its progress and the
// albums it finishes reach the window as they come, then its summary.
#pragma once

#include <QString>
#include <functional>

#include "collection/collection.h"
#include "pellora/workers/task_thread.h"

namespace pellora {

// Runs a scan; the default is the collection's own.
using ScanFn = std::function<collection::ScanSummary(const collection::ScanOptions& options)>;

class ScanWorker : public TaskThread {
    Q_OBJECT
public:
    // `options` as given, except for the stop token and the two callbacks,
    // which the worker sets.
    explicit ScanWorker(collection::ScanOptions options, ScanFn fn = {}, QObject* parent = nullptr);
    ~ScanWorker() override;

signals:
    // Every signal is emitted on the GUI thread (see TaskThread).
    void progress(const collection::ScanProgress& progress);
    // An album whose files are all done (again when its identification
    // arrives later).
    void album_done(const collection::AlbumRow& album);
    // The scan ended, whole or stopped (request_stop); `summary.stopped` tells.
    void scan_done(const collection::ScanSummary& summary);
    // The scan could not start or went wrong as a whole (the index busy,
    // damaged, newer or unwritable); nothing more comes.
    void scan_failed(const QString& message, bool index_busy);

protected:
    void work() override;

private:
    collection::ScanOptions options_;
    ScanFn fn_;
};

}  // namespace pellora
