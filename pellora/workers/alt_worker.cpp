/*
 * Resolves one release on a worker thread, decodes its cover there, and posts a closure that fills
 * the public fields and emits done. A caught failure takes the same path, as a record holding only
 * the release id and confidence 0, with the reason in failure.
 */
#include "pellora/workers/alt_worker.h"

#include <QGuiApplication>
#include <QtGlobal>
#include <exception>

#include "pellora/release/cover_label.h"

namespace pellora {

AltWorker::AltWorker(std::string release_id, std::string path, QByteArray fallback_cover, ResolveFn fn,
                     unsigned generation, QObject* parent)
    : TaskThread(parent),
      release_id_(std::move(release_id)),
      path_(std::move(path)),
      fallback_cover_(std::move(fallback_cover)),
      fn_(std::move(fn)),
      generation_(generation) {
    qRegisterMetaType<lookup::AlternativeRelease>();
    // Read at construction and kept, so that the worker thread need not ask the application
    // object; without one it stays 1.
    if (qGuiApp) pixel_ratio_ = qGuiApp->devicePixelRatio();
}

// Has to happen in this destructor: work() uses members that are gone by the time the base class
// is destroyed.
AltWorker::~AltWorker() { stop_and_wait(); }

void AltWorker::work() {
    lookup::AlternativeRelease record;
    QString why;
    // A function passed in gets no stop token, so only the default resolution can be told to stop
    // early.
    try {
        // The pipeline's resolution stops with the worker (a new file retires it).
        record = fn_ ? fn_(release_id_, path_, fallback_cover_.toStdString())
                     : lookup::resolve_release(release_id_, path_, std::nullopt, fallback_cover_.toStdString(),
                                               stop_token());
    } catch (const std::exception& e) {
        why = QString::fromUtf8(e.what());
    }
    if (!why.isEmpty()) {
        // Shown as an empty entry; the reason goes to the log.
        qWarning("release alternativa %s: %s", release_id_.c_str(), qUtf8Printable(why));
        record = lookup::AlternativeRelease{};
        record.release_id = release_id_;
        record.confidence = 0;
    }
    QByteArray cover;
    if (record.cover) {
        cover = QByteArray(record.cover->data(), static_cast<qsizetype>(record.cover->size()));
        record.cover.reset();
    }
    QImage image = CoverLabel::decode(cover, pixel_ratio_);
    post([this, record = std::move(record), cover = std::move(cover), image = std::move(image), why] {
        cover_data = cover;
        cover_image = image;
        failure = why;
        emit done(record);
    });
}

}  // namespace pellora
