/*
 * Runs one lookup and delivers its record twice over: in sections while the lookup runs, then
 * whole at the end. Pictures are decoded before posting, so the owner's thread receives finished
 * images and records stripped of the raw bytes. Both paths share one decoded slot per picture,
 * guarded by a mutex, so the final pass can reuse what a section already decoded. Once the lookup
 * ends, exactly one of done, stopped or error is posted.
 */
#include "pellora/workers/worker.h"

#include <QGuiApplication>
#include <algorithm>
#include <cmath>
#include <exception>

#include "pellora/release/cover_label.h"

namespace pellora {
namespace {

QByteArray bytes_of(const std::optional<lookup::Bytes>& bytes) {
    if (!bytes) return {};
    return QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
}

// Empty or undecodable data gives a null image, not an error.
QImage decode_png(const QByteArray& data) {
    QImage image;
    if (data.isEmpty() || !image.loadFromData(data)) return {};
    return image;
}

lookup::LookupResult default_lookup(const std::string& path, const lookup::LookupOptions& options) {
    return lookup::lookup(path, options);
}

}  // namespace

Worker::Worker(QString path, LookupFn fn, QObject* parent)
    : TaskThread(parent), path_(std::move(path)), fn_(fn ? std::move(fn) : LookupFn(default_lookup)) {
    qRegisterMetaType<lookup::LookupResult>();
    // Without a GUI application the ratio stays 1.
    if (qGuiApp) pixel_ratio_ = qGuiApp->devicePixelRatio();
    qRegisterMetaType<pellora::SectionUpdate>();
}

Worker::~Worker() { stop_and_wait(); }

// Returns the slot's image when the bytes match, otherwise decodes and replaces the slot. The
// mutex is not held while decoding, so a slow picture does not block the other slots; two threads
// with the same new bytes may both decode them, and the later one fills the slot. A failed decode
// is kept too, as a null image.
QImage Worker::_decode(Decoded& slot, const std::string& bytes, bool cover) {
    {
        std::lock_guard lock(decoded_mutex_);
        // A fresh slot has empty bytes, so empty input must not count as a match.
        if (!slot.bytes.empty() && slot.bytes == bytes) return slot.image;
    }
    const QByteArray data(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QImage image = cover ? CoverLabel::decode(data, pixel_ratio_) : decode_png(data);
    std::lock_guard lock(decoded_mutex_);
    slot = Decoded{bytes, image};
    return image;
}

void Worker::_on_section(const lookup::LookupResult& so_far, lookup::Section ready) {
    SectionUpdate update;
    update.section = ready;
    update.record = so_far;
    // The picture bytes leave the copy only; `so_far` still has them for the decoding below.
    update.record.cover.reset();
    update.record.waveform.reset();
    update.record.spectrogram.reset();
    update.record.spectrogram_full_band.reset();
    using lookup::Section;
    // Both sections can bring a cover. If identification changes it, the bytes no longer match the
    // slot and the new cover is decoded.
    if (ready == Section::file || ready == Section::identification) {
        update.cover_data = bytes_of(so_far.cover);
        if (so_far.cover) update.cover_image = _decode(cover_, *so_far.cover, true);
    } else if (ready == Section::waveform && so_far.waveform) {
        update.picture = _decode(waveform_, *so_far.waveform, false);
    } else if (ready == Section::spectrogram && so_far.spectrogram) {
        update.picture = _decode(spectrogram_, *so_far.spectrogram, false);
        if (so_far.spectrogram_full_band)
            update.full_band_picture = _decode(spectrogram_full_band_, *so_far.spectrogram_full_band, false);
    }
    post([this, update = std::move(update)] { emit section(update); });
}

void Worker::_on_progress(const std::string& stage, std::optional<double> share) {
    int permille = -1;
    // The finite check comes first because clamp lets NaN through and lround has no usable result
    // for it. A share of 0.4567 becomes 457, 1.2 becomes 1000, and a missing or NaN share stays
    // -1.
    if (share && std::isfinite(*share)) permille = static_cast<int>(std::lround(std::clamp(*share, 0.0, 1.0) * 1000));
    post([this, stage = QString::fromStdString(stage), permille] { emit progress(stage, permille); });
}

void Worker::work() {
    try {
        post([this] { emit status(QStringLiteral("Calculando fingerprint…")); });
        lookup::LookupOptions options;
        options.observer.on_section = [this](const lookup::LookupResult& so_far, lookup::Section ready) {
            _on_section(so_far, ready);
        };
        options.observer.on_progress = [this](const std::string& stage, std::optional<double> share) {
            _on_progress(stage, share);
        };
        // Esc and closing the window stop the lookup at once: the worker's
        // stop token is the lookup's.
        options.stop = stop_token();
        lookup::LookupResult record = fn_(path_.toStdString(), options);
        // A stop wins even over a lookup that returned normally: its record is dropped and only
        // stopped is posted.
        if (stop_requested()) {
            post([this] { emit stopped(); });
            return;
        }
        struct Pictures {
            QByteArray cover_data, waveform_data, spectrogram_data;
            QImage cover_image, waveform_image, spectrogram_image, spectrogram_full_band_image;
        } pictures;
        pictures.cover_data = bytes_of(record.cover);
        pictures.waveform_data = bytes_of(record.waveform);
        pictures.spectrogram_data = bytes_of(record.spectrogram);
        // When a section already delivered the same bytes, this takes the image from the slot
        // without decoding again.
        if (record.cover) pictures.cover_image = _decode(cover_, *record.cover, true);
        if (record.waveform) pictures.waveform_image = _decode(waveform_, *record.waveform, false);
        if (record.spectrogram) pictures.spectrogram_image = _decode(spectrogram_, *record.spectrogram, false);
        if (record.spectrogram_full_band)
            pictures.spectrogram_full_band_image =
                _decode(spectrogram_full_band_, *record.spectrogram_full_band, false);
        // The bytes can go only now, since the decoding above reads them from the record.
        record.cover.reset();
        record.waveform.reset();
        record.spectrogram.reset();
        record.spectrogram_full_band.reset();
        // The public members are written inside the closure, on the owner's thread, so slots read
        // them without a lock. Assigning them and emitting done in one closure keeps them matched
        // to the record.
        post([this, record = std::move(record), pictures = std::move(pictures)] {
            cover_data = pictures.cover_data;
            waveform_data = pictures.waveform_data;
            spectrogram_data = pictures.spectrogram_data;
            cover_image = pictures.cover_image;
            waveform_image = pictures.waveform_image;
            spectrogram_image = pictures.spectrogram_image;
            spectrogram_full_band_image = pictures.spectrogram_full_band_image;
            emit done(record);
        });
    } catch (const std::exception& e) {
        // A lookup that was asked to stop may end by raising.
        if (stop_requested()) {
            post([this] { emit stopped(); });
            return;
        }
        post([this, text = QString::fromUtf8(e.what())] { emit error(text); });
    }
}

}  // namespace pellora
