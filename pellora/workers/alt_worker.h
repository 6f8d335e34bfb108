// The thread that resolves one alternative release for the release
// navigation under the cover.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QMetaType>
#include <QString>
#include <functional>
#include <string>

#include "pellora/workers/task_thread.h"
#include "lookup/record/lookup_result.h"
#include "lookup/pipeline/resolve_release.h"

Q_DECLARE_METATYPE(lookup::AlternativeRelease)

namespace pellora {

// Resolves one release id for a file; `fallback_cover` is the cover shown for
// the file's own release (may be empty).
using ResolveFn = std::function<lookup::AlternativeRelease(const std::string& release_id, const std::string& path,
                                                           const lookup::Bytes& fallback_cover)>;

class AltWorker : public TaskThread {
    Q_OBJECT
public:
    // `fn` defaults to the pipeline's resolve_release. `generation` names the
    // file display the request belongs to, so a late answer can be told apart.
    AltWorker(std::string release_id, std::string path, QByteArray fallback_cover, ResolveFn fn = {},
              unsigned generation = 0, QObject* parent = nullptr);
    // Waits for a running resolution (every request in it has a time limit).
    ~AltWorker() override;

    unsigned generation() const { return generation_; }
    const std::string& release_id() const { return release_id_; }

    // Set on the GUI thread just before `done` is emitted, read in the slot
    // for `done`: the record's cover bytes and the decoded picture (null when
    // there is none), decoded on the worker thread.
    QByteArray cover_data;
    QImage cover_image;
    // Why the resolution failed, when it did; the record is then empty.
    QString failure;

signals:
    // Emitted on the GUI thread (see TaskThread). The record without its
    // cover. A resolution that raised gives an empty
    // record with confidence 0.
    void done(const lookup::AlternativeRelease& record);

protected:
    void work() override;

private:
    std::string release_id_;
    std::string path_;
    QByteArray fallback_cover_;
    ResolveFn fn_;
    unsigned generation_;
    qreal pixel_ratio_ = 1;  // the screens' highest, for the cover's decoding
};

}  // namespace pellora
