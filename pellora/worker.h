// The thread that runs one lookup and hands the record to the window.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <QThread>
#include <functional>
#include <string>

#include "lookup/lookup_result.h"

Q_DECLARE_METATYPE(lookup::LookupResult)

namespace pellora {

using LookupFn = std::function<lookup::LookupResult(const std::string& path)>;

class Worker : public QThread {
    Q_OBJECT
public:
    // `fn` defaults to the pipeline's lookup.
    explicit Worker(QString path, LookupFn fn = {}, QObject* parent = nullptr);
    ~Worker() override;

    // Written on the worker thread before `done`, read on the GUI thread in
    // the slot for `done`. The images are the decoded bytes (null when the
    // bytes are empty or no picture), so the GUI thread does not decode.
    QByteArray cover_data;
    QByteArray waveform_data;
    QByteArray spectrogram_data;
    QImage cover_image;
    QImage waveform_image;
    QImage spectrogram_image;

signals:
    // The record without its cover, waveform and spectrogram bytes.
    void done(const lookup::LookupResult& record);
    void error(const QString& text);
    void status(const QString& text);

protected:
    void run() override;

private:
    QString path_;
    LookupFn fn_;
};

}  // namespace pellora
