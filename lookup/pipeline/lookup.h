// The pipeline's entry: one audio file path in, one LookupResult out.
#pragma once

#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "lookup/services/musicbrainz/acoustid.h"
#include "lookup/record/lookup_result.h"
#include "lookup/pipeline/measurements.h"

namespace lookup {

// Parts of the record that become known one after another while a lookup
// runs. Each is reported once, in the order the lookup learns them; the
// whole-file measurements come in the order they finish.
enum class Section : unsigned {
    file = 1u << 0,            // path, stream facts, tags, embedded cover
    identification = 1u << 1,  // release, label, catalogue, country, media,
                               // cover, alternatives, confidence so far
    dr = 1u << 2,
    loudness = 1u << 3,  // peak, RMS, LUFS, true peak, loudness range
    waveform = 1u << 4,
    spectrogram = 1u << 5,
    comparisons = 1u << 6,  // other pressings from the online DR database
    provenance = 1u << 7,
    finished = 1u << 8,  // confidence, interpretation, notes: the record is final
};

// Who wants to follow a lookup while it runs. Both are called on the
// lookup's own thread; they must return quickly (copy what they need).
struct LookupObserver {
    // The record as known so far, and which section has just become known.
    std::function<void(const LookupResult& so_far, Section ready)> on_section;
    // What runs now, in Spanish ("Identificando", "Midiendo"), and for the
    // whole-file work the share of the file decoded so far (0 to 1).
    // Called at most about ten times a second.
    std::function<void(const std::string& stage, std::optional<double> share)> on_progress;
};

// Why `path` cannot be read as a file at all, in Spanish (it does not
// exist, is a folder, a FIFO or a device, or may not be read); empty when it
// can. lookup() refuses such a path with this reason as its file error.
std::optional<std::string> unreadable_reason(const std::string& path);

// Blocks until every step has run (seconds to minutes: network requests and
// whole-file measurements). Failures of services, of the file and of any
// step only leave their fields empty and add a line to the notes; nothing
// is thrown for them.
LookupResult lookup(const std::string& path);

// The same with replaceable parts (tests, benchmarks) and a way to stop it.
struct LookupOptions {
    // Empty: the fingerprint of the file's decoding pass.
    std::function<Fingerprint(const std::string& path)> fingerprint;
    MeasurementJobs measurements = default_measurement_jobs();
    LookupObserver observer;
    // A stop request ends the lookup early: the decoding pass ends at its
    // next packet, no further step starts, and the lookup returns what it
    // has, every section told, with the note "Consulta detenida".
    std::stop_token stop;
    // The folder that names the album, when the caller knows it (a
    // collection's album whose tracks all lie in disc subfolders); empty:
    // the file's own folder.
    std::string album_folder;
};
LookupResult lookup(const std::string& path, const LookupOptions& options);

// The identification alone, for callers that measure the file elsewhere
// (a collection identifies each album once, from one of its tracks): the
// stream facts, the tags and the folder name, the release (MusicBrainz,
// AcoustID) and the Discogs refinement, the folder's country, the
// alternatives and the confidence. The file is decoded only when the
// fingerprint is asked for (options.fingerprint, else its first 120 s).
// No measurement, no DR database search, no interpretation; failures only
// add notes, and a stop ends it, as in lookup().
LookupResult identify(const std::string& path, const LookupOptions& options);

}  // namespace lookup
