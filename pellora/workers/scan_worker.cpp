/*
 * Runs one scan with the worker's stop token and turns its callbacks, summary or exception into
 * signals posted to the owner's thread. A stopped scan that returns normally still ends in
 * scan_done.
 */
#include "pellora/workers/scan_worker.h"

#include <exception>

namespace pellora {

ScanWorker::ScanWorker(collection::ScanOptions options, ScanFn fn, QObject* parent)
    : TaskThread(parent), options_(std::move(options)), fn_(fn ? std::move(fn) : ScanFn(collection::scan)) {}

ScanWorker::~ScanWorker() { stop_and_wait(); }

void ScanWorker::work() {
    // Changing a copy leaves `options_` as the constructor received it.
    collection::ScanOptions options = options_;
    options.stop = stop_token();
    // The scan calls these on its own thread; each hands a copy over.
    options.on_progress = [this](const collection::ScanProgress& p) { post([this, p] { emit progress(p); }); };
    options.on_album = [this](const collection::AlbumRow& a) { post([this, a] { emit album_done(a); }); };
    try {
        collection::ScanSummary summary = fn_(options);
        post([this, summary = std::move(summary)] { emit scan_done(summary); });
    } catch (const collection::IndexError& e) {
        // This handler stands before the general one because only IndexError carries a kind, which
        // tells a busy index from other failures.
        post([this, text = QString::fromStdString(e.what()), busy = e.kind() == collection::IndexError::Kind::busy] {
            emit scan_failed(text, busy);
        });
    } catch (const std::exception& e) {
        post([this, text = QString::fromStdString(e.what())] { emit scan_failed(text, false); });
    }
}

}  // namespace pellora
