// Shared fakes of the window tests: a gate that holds a worker thread, small
// pictures made at test time, a report with every field set, and a fake
// pipeline that hands its record to the window stage by stage.
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lookup/pipeline/lookup.h"
#include "lookup/record/lookup_result.h"
#include "pellora/release/cover_label.h"
#include "pellora/shell/main_window.h"
#include "pellora/workers/worker.h"

namespace pellora_test {

// Holds a worker thread until the test opens it.
class Gate {
public:
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void wait() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

// PNG bytes of a plain picture.
inline std::string png(int w, int h, QColor colour = Qt::darkMagenta) {
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Colour in the middle of the cover on show; invalid for the placeholder.
inline QColor cover_colour(const pellora::MainWindow& w) {
    if (!w.cover()->showing_picture()) return {};
    const QImage image = w.cover()->pixmap().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

// A report with every field the window shows.
inline lookup::LookupResult full_record(const std::string& path) {
    lookup::LookupResult r;
    r.path = path;
    r.title = "Blue Hours";
    r.artist = "Ada <b>Lindqvist</b>";
    r.album = "Night Songs";
    r.year = "1999";
    r.label = "Nordic Tone";
    r.catno = "NT-001";
    r.country = "SE";
    r.media = "CD";
    r.sample_rate = lookup::SampleRate{44100LL};
    r.bit_depth = 16;
    r.channels = 2;
    r.dr = "12";
    lookup::PressingEntry other;
    other.dr = "10";
    other.year = "2011";
    other.source = "CD";
    other.album = "Night Songs (2011 Remaster)";
    other.url = "https://db.example/album/view/1";
    r.dr_comparisons = {other};
    r.peak_dbfs = -0.1;
    r.rms_db = -14.2;
    r.lufs = -11.0;
    r.true_peak = 0.3;
    r.cover = png(300, 300);
    r.waveform = png(800, 120);
    r.spectrogram = png(800, 200);
    r.spectrogram_db_range = lookup::DbRange{-100.0, -36.7};
    r.confidence = 87;
    r.interpretation = "Master con buena dinámica.";
    return r;
}

// A pipeline that tells the window its record stage by stage, as the real
// one does, but only as fast as the test releases the stages. Each stage
// fills its part of the record, may report progress, and reports its
// section; after the last stage one more release lets the lookup return.
class StagedLookup {
public:
    struct Stage {
        lookup::Section section;
        std::function<void(lookup::LookupResult&)> fill;
        // Told first when set: the stage's name and, for the whole-file
        // work, the share done.
        std::optional<std::pair<std::string, std::optional<double>>> progress;
    };

    explicit StagedLookup(std::vector<Stage> stages) : stages_(std::move(stages)) {}
    ~StagedLookup() { release(1000); }

    pellora::LookupFn fn() {
        return [this](const std::string& path, const lookup::LookupOptions& options) {
            const lookup::LookupObserver& observer = options.observer;
            lookup::LookupResult record;
            record.path = path;
            for (const Stage& stage : stages_) {
                wait_turn();
                if (stage.progress && observer.on_progress)
                    observer.on_progress(stage.progress->first, stage.progress->second);
                if (stage.fill) stage.fill(record);
                if (observer.on_section) observer.on_section(record, stage.section);
                ++reported_;
            }
            wait_turn();
            return record;
        };
    }

    // Lets `n` more stages (or the return) through.
    void release(int n = 1) {
        std::lock_guard lock(m_);
        allowed_ += n;
        cv_.notify_all();
    }
    // Stages reported so far.
    int reported() const { return reported_.load(); }

private:
    void wait_turn() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return allowed_ > taken_; });
        ++taken_;
    }

    std::vector<Stage> stages_;
    std::mutex m_;
    std::condition_variable cv_;
    int allowed_ = 0;
    int taken_ = 0;
    std::atomic<int> reported_{0};
};

// The stages of a lookup of `full`, in the order the pipeline tells them,
// each copying its part of `full`: the file (tags but the year, stream
// facts, cover); the identification (release rows, a confidence of 70 so
// far and the first of the notes); loudness, DR and waveform with the share
// of the file done (42 %, 71 %, 73 %); the spectrogram; the other pressings
// with the rest of the notes; the finish, with everything.
inline std::vector<StagedLookup::Stage> report_stages(const lookup::LookupResult& full) {
    using lookup::LookupResult;
    using lookup::Section;
    using Stage = StagedLookup::Stage;
    auto share = [](const char* stage, double done) {
        return std::make_optional(std::make_pair(std::string(stage), std::optional<double>(done)));
    };
    auto stage_only = [](const char* stage) {
        return std::make_optional(std::make_pair(std::string(stage), std::optional<double>()));
    };
    return {
        Stage{Section::file,
              [full](LookupResult& r) {
                  r.title = full.title;
                  r.artist = full.artist;
                  r.album = full.album;  // from the tags
                  r.sample_rate = full.sample_rate;
                  r.bit_depth = full.bit_depth;
                  r.channels = full.channels;
                  r.cover = full.cover;
              },
              stage_only("Leyendo el archivo")},
        Stage{Section::identification,
              [full](LookupResult& r) {
                  r.year = full.year;
                  r.label = full.label;
                  r.catno = full.catno;
                  r.country = full.country;
                  r.media = full.media;
                  r.confidence = 70;
                  if (!full.notes.empty()) r.notes.push_back(full.notes.front());
              },
              stage_only("Identificando")},
        Stage{Section::loudness,
              [full](LookupResult& r) {
                  r.peak_dbfs = full.peak_dbfs;
                  r.rms_db = full.rms_db;
                  r.lufs = full.lufs;
                  r.true_peak = full.true_peak;
                  r.lra = full.lra;
              },
              share("Midiendo", 0.42)},
        Stage{Section::dr, [full](LookupResult& r) { r.dr = full.dr; }, share("Midiendo", 0.71)},
        Stage{Section::waveform, [full](LookupResult& r) { r.waveform = full.waveform; }, share("Midiendo", 0.73)},
        Stage{Section::spectrogram,
              [full](LookupResult& r) {
                  r.spectrogram = full.spectrogram;
                  r.spectrogram_db_range = full.spectrogram_db_range;
              },
              std::nullopt},
        Stage{Section::comparisons,
              [full](LookupResult& r) {
                  r.dr_comparisons = full.dr_comparisons;
                  if (full.notes.size() > 1) r.notes.insert(r.notes.end(), full.notes.begin() + 1, full.notes.end());
              },
              std::nullopt},
        Stage{Section::finished, [full](LookupResult& r) { r = full; }, std::nullopt},
    };
}

}  // namespace pellora_test
