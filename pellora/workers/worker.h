// The thread that runs one lookup and hands the record to the window: each
// part of the record as soon as the lookup knows it, then the whole record.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <functional>
#include <mutex>
#include <string>

#include "pellora/workers/task_thread.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/record/lookup_result.h"

namespace pellora {

// Runs the lookup of one file with `options`: its observer is told what
// becomes known on the way, and its stop token is the worker's. The default
// is the pipeline's lookup.
using LookupFn =
    std::function<lookup::LookupResult(const std::string& path, const lookup::LookupOptions& options)>;
// A lookup that tells nothing until it returns (tests, benchmarks).
using PlainLookupFn = std::function<lookup::LookupResult(const std::string& path)>;

// One part of the record that has just become known, as the window gets it.
struct SectionUpdate {
    lookup::Section section = lookup::Section::file;
    // The record so far, without its cover, waveform and spectrogram bytes.
    lookup::LookupResult record;
    // The cover as known so far (file and identification), decoded.
    QByteArray cover_data;
    QImage cover_image;
    // The waveform or spectrogram picture of that section, decoded, and
    // the spectrogram's whole band (null when there is none).
    QImage picture;
    QImage full_band_picture;
};

class Worker : public TaskThread {
    Q_OBJECT
public:
    explicit Worker(QString path, LookupFn fn = {}, QObject* parent = nullptr);
    ~Worker() override;

    // Set on the GUI thread just before `done` is emitted, read in the slot
    // for `done`. The images are the decoded bytes (null when the bytes are
    // empty or no picture), decoded on the worker thread.
    QByteArray cover_data;
    QByteArray waveform_data;
    QByteArray spectrogram_data;
    QImage cover_image;
    QImage waveform_image;
    QImage spectrogram_image;
    QImage spectrogram_full_band_image;

signals:
    // Every signal is emitted on the GUI thread (see TaskThread).
    // The record without its cover, waveform and spectrogram bytes.
    void done(const lookup::LookupResult& record);
    void error(const QString& text);
    void status(const QString& text);
    // The lookup was asked to stop (request_stop) and has ended: instead of
    // `done` or `error`.
    void stopped();
    // A part of the record is known (see SectionUpdate).
    void section(const pellora::SectionUpdate& update);
    // What the lookup does now, and for the whole-file work the share done
    // in thousandths (-1 when there is no share to tell).
    void progress(const QString& stage, int permille);

protected:
    void work() override;

private:
    // The observer's half: runs on the lookup's threads.
    void _on_section(const lookup::LookupResult& so_far, lookup::Section ready);
    void _on_progress(const std::string& stage, std::optional<double> share);

    QString path_;
    LookupFn fn_;
    // The screens' highest device pixel ratio, read on the GUI thread: the
    // cover is decoded at that density.
    qreal pixel_ratio_ = 1;
    // Pictures decoded while the lookup ran, kept by their bytes so that the
    // same bytes are decoded once.
    struct Decoded {
        std::string bytes;
        QImage image;
    };
    std::mutex decoded_mutex_;
    Decoded cover_, waveform_, spectrogram_, spectrogram_full_band_;
    QImage _decode(Decoded& slot, const std::string& bytes, bool cover);
};

}  // namespace pellora

Q_DECLARE_METATYPE(lookup::LookupResult)
Q_DECLARE_METATYPE(pellora::SectionUpdate)
