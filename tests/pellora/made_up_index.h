// An index of a made-up library written straight through the collection's
// own store and verdicts, without measuring any audio: albums of chosen
// verdicts, figures, pressings and errors, with their folders and (empty)
// track files on disk. For the "Colección" window's tests and benchmark.
#pragma once

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "collection/collection.h"
#include "collection/index/index_store.h"
#include "collection/verdict/album_verdict.h"

namespace madeup {

namespace fs = std::filesystem;

struct TrackSpec {
    // "genuine", "upsampled", "padded", "lossy" (of a lossy source, in a
    // FLAC file), "mp3" (a lossy format), "unknown" or "error".
    std::string kind = "genuine";
    int dr = 12;
};

struct AlbumSpec {
    std::string folder;  // under the library's root
    std::string artist;
    std::string album;
    std::string year = "2001";
    std::vector<TrackSpec> tracks;
    // Other pressings on the DR database: {dr, label, catno, year}.
    std::vector<lookup::PressingEntry> others;
    // The identification's label, catalogue number and year, when known.
    std::optional<std::string> label, catno, release_year;
    bool on_disk = true;  // the folder and its files exist
};

inline lookup::PressingEntry pressing(const std::string& dr, const std::string& label, const std::string& catno,
                                      const std::string& year) {
    lookup::PressingEntry p;
    p.dr = dr;
    p.label = label;
    p.catno = catno;
    p.year = year;
    p.album = "Otra edición";
    return p;
}

inline collection::TrackRow track_row(const std::string& path, const AlbumSpec& album, const TrackSpec& spec, int number) {
    collection::TrackRow t;
    t.path = path;
    t.title = "Pista " + std::to_string(number);
    t.artist = album.artist;
    t.album = album.album;
    t.year = album.year;
    t.track_num = std::to_string(number);
    if (spec.kind == "error") {
        t.error = "No se pudo decodificar el archivo";
        return t;
    }
    t.dr = spec.dr;
    t.peak_db = -0.1 - 0.3 * number;
    t.rms_db = -14.0 - spec.dr / 4.0;
    t.lufs = -9.0 - spec.dr / 2.0;
    t.lra = 6.5;
    t.true_peak = 0.4 - 0.5 * number;
    t.duration = 180.0 + number;
    t.channels = 2;
    if (spec.kind == "mp3") {
        t.codec = "mp3";
        t.sample_rate = 44100;
        t.format = "MP3";
        t.lossy = true;
        return t;
    }
    t.codec = "flac";
    t.sample_rate = 96000;
    t.bit_depth = 24;
    t.format = "FLAC 24/96";
    lookup::Provenance p;
    p.container_bits = 24;
    p.effective_bits = spec.kind == "padded" ? 16 : 24;
    p.bandwidth_hz = spec.kind == "genuine" || spec.kind == "padded" ? 47000 : spec.kind == "lossy" ? 16000 : 22050;
    if (spec.kind == "upsampled") {
        p.upsampled_from_hz = 44100;
        p.evidence.push_back({"nyquist_step", 38, 20, "escalón de 38 dB en 22.05 kHz"});
    }
    if (spec.kind == "padded") p.evidence.push_back({"padded_bits", 16, 24, "16 bits efectivos de 24"});
    if (spec.kind == "lossy") p.lossy_cutoff_hz = 16000;
    p.verdict = spec.kind;
    p.confidence = spec.kind == "unknown" ? 0 : 90;
    t.provenance = p;
    return t;
}

// Writes `albums` under `root` into the index at `index` (made if missing).
inline void write_index(const fs::path& index, const fs::path& root, const std::vector<AlbumSpec>& albums) {
    collection::IndexStore store(index);
    for (const AlbumSpec& a : albums) {
        const fs::path folder = root / a.folder;
        if (a.on_disk) fs::create_directories(folder);
        for (std::size_t i = 0; i < a.tracks.size(); ++i) {
            const int number = static_cast<int>(i) + 1;
            const bool mp3 = a.tracks[i].kind == "mp3";
            const fs::path file = folder / ((number < 10 ? "0" : "") + std::to_string(number) + (mp3 ? ".mp3" : ".flac"));
            if (a.on_disk) std::ofstream(file) << "made up";
            store.put_track(track_row(file.string(), a, a.tracks[i], number), folder.string(), 9, 1, std::nullopt);
        }
        if (a.label || a.catno || !a.others.empty()) {
            nlohmann::ordered_json release = nlohmann::ordered_json::object();
            release["label"] = a.label ? nlohmann::ordered_json(*a.label) : nlohmann::ordered_json(nullptr);
            release["catno"] = a.catno ? nlohmann::ordered_json(*a.catno) : nlohmann::ordered_json(nullptr);
            release["year"] = a.release_year ? nlohmann::ordered_json(*a.release_year) : nlohmann::ordered_json(nullptr);
            store.put_identification(folder.string(), release, a.others);
        }
        collection::AlbumRow row = store.album(folder.string());
        collection::judge_album(row);
        store.put_album(row);
    }
}

// `count` tracks of one kind.
inline std::vector<TrackSpec> tracks(int count, const std::string& kind = "genuine", int dr = 12) {
    return std::vector<TrackSpec>(static_cast<std::size_t>(count), TrackSpec{kind, dr});
}

// `tracks(a)` followed by `tracks(b)`.
inline std::vector<TrackSpec> operator+(std::vector<TrackSpec> a, const std::vector<TrackSpec>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace madeup
