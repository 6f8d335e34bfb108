/*
 * Runs one lookup on its own thread, moves the picture bytes out of the record into public fields,
 * decodes them and emits done, or emits error if something was thrown. The fields are filled
 * before done goes out, because its slot reads them.
 */
#include "pellora/worker.h"

#include <exception>

#include "lookup/lookup.h"
#include "pellora/cover_label.h"

namespace pellora {
namespace {

QByteArray take_bytes(std::optional<lookup::Bytes>& bytes) {
    QByteArray out;
    if (bytes) out = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
    bytes.reset();
    return out;
}

QImage decode_png(const QByteArray& data) {
    QImage image;
    // No format is passed, so Qt detects it from the data. Missing and undecodable bytes both give
    // a null image.
    if (data.isEmpty() || !image.loadFromData(data)) return {};
    return image;
}

}  // namespace

Worker::Worker(QString path, LookupFn fn, QObject* parent)
    : QThread(parent), path_(std::move(path)), fn_(fn ? std::move(fn) : LookupFn([](const std::string& p) { return lookup::lookup(p); })) {
    // A queued signal between threads copies its argument through the meta-type system, which
    // needs the type registered.
    qRegisterMetaType<lookup::LookupResult>();
}

Worker::~Worker() {
    // A lookup cannot be cut short; whoever drops the worker waits for it.
    wait();
}

void Worker::run() {
    try {
        emit status(QStringLiteral("Calculando fingerprint…"));
        lookup::LookupResult record = fn_(path_.toStdString());
        cover_data = take_bytes(record.cover);
        waveform_data = take_bytes(record.waveform);
        spectrogram_data = take_bytes(record.spectrogram);
        cover_image = CoverLabel::decode(cover_data);
        waveform_image = decode_png(waveform_data);
        spectrogram_image = decode_png(spectrogram_data);
        emit done(record);
    } catch (const std::exception& e) {
        // An exception that left run() would end the whole program.
        emit error(QString::fromUtf8(e.what()));
    } catch (...) {
        emit error(QStringLiteral("fallo inesperado durante el análisis"));
    }
}

}  // namespace pellora
