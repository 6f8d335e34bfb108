// The one decoding pass over the looked-up file. It is opened when the
// lookup starts (the stream facts come from the opened file) and decodes on
// a thread of its own while the identification asks the web services; every
// whole-file figure comes from the same decoded samples:
//   DR           the meter's branch (44100 Hz, 16-bit), the meter's core
//   loudness     the native stream as doubles: integrated loudness and
//                range, gating blocks, true peak, sample peak and RMS
//   waveform     mono floats at 8000 Hz
//   spectrogram  mono floats at 44100 Hz, and for a stream faster than
//                48 kHz a second one at its own rate (192 kHz for DSD)
//   fingerprint  the native stream as 16-bit samples, first 120 s
//   provenance   the native stream, before any resampling
// Each branch runs on its own thread and hands its figure to the pass's
// queue as soon as the branch has ended; the lookup's thread takes them from
// there, so the record is still written by that thread alone.
#pragma once

#include <future>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

#include "lookup/measuring/finished_queue.h"
#include "lookup/measuring/fingerprint.h"
#include "lookup/record/lookup_result.h"
#include "lookup/measuring/loudness.h"
#include "lookup/provenance/provenance.h"
#include "lookup/file/stream_info.h"

namespace lookup {

// The whole-file figures of one pass, all together. A measurement that
// failed keeps its empty value and says why in `notes` (Spanish lines).
struct FileMeasurements {
    std::string dr = "NA";
    LoudnessInfo loudness;
    Bytes waveform;
    Bytes spectrogram;
    std::optional<DbRange> spectrogram_db_range;  // the levels of its colour map's ends
    // The whole band of a stream faster than 48 kHz (empty for the others),
    // its colour map's ends and the rate (Hz) it was drawn at.
    Bytes spectrogram_full_band;
    std::optional<DbRange> spectrogram_full_band_db_range;
    std::optional<double> spectrogram_full_band_rate;
    std::optional<Provenance> provenance;
    std::vector<std::string> notes;
};

// What a pass computes besides DR, loudness and provenance, and how it runs.
struct FilePassOptions {
    bool pictures = true;     // the waveform and the spectrogram
    bool fingerprint = true;  // the first 120 s for AcoustID
    bool provenance = true;   // whether the stream is what its container says
    // Each branch on a thread of its own (one file at a time, both cores
    // busy); false: every branch on the decoding thread (callers that
    // decode several files at once).
    bool branch_threads = true;
    // A stop request ends the decoding at its next packet: the figures not
    // made by then come empty, without a note, and the fingerprint fails.
    std::stop_token stop;
};

struct FilePass {
    StreamInfo info;  // known as soon as the file is open
    // Ready once 120 s (or the whole stream) are decoded; a failure is
    // kept as a std::runtime_error saying why.
    std::shared_future<Fingerprint> fingerprint;
    // Each measurement as it ends, and the share decoded. Closed when the
    // pass has ended; a measurement the pass could not make comes empty,
    // and the pass's failure as a note. A file of which not one sample
    // could be decoded is marked undecodable there.
    std::shared_ptr<FinishedQueue> finished;
    // The pass's thread: releasing the last reference stops the pass early
    // (when it is still running) and waits for its end.
    std::shared_ptr<void> running;
};

// Opens `path` on the calling thread and starts decoding it. Never throws
// for the file's sake: a file that cannot be opened gives empty facts, a
// failed fingerprint, empty measurements with a note, and is marked
// undecodable.
FilePass start_file_pass(const std::string& path);
FilePass start_file_pass(const std::string& path, const FilePassOptions& options);

// One file measured on the calling thread, with the hash of its bytes.
struct MeasuredFile {
    StreamInfo info;
    redudedid::decoding::StreamFacts facts;
    FileMeasurements measurements;
    // XXH3-128 of the file's bytes as the decoder read them (32 hex digits);
    // empty when the file could not be opened or read to its end.
    std::optional<std::string> content_hash;
    // Why not one sample could be decoded (Spanish), when so.
    std::optional<std::string> undecodable;
    bool stopped = false;  // the stop token ended the pass
};

// Opens, decodes and hashes `path` on the calling thread. Never throws for
// the file's sake: what failed is in `undecodable` and the notes.
MeasuredFile measure_file(const std::string& path, const FilePassOptions& options);

// A pass whose results are known already (tests, benchmarks).
FilePass ready_file_pass(StreamInfo info, Fingerprint fingerprint, FileMeasurements measurements);

// Queues every figure of `measurements` (and its notes), then closes the queue.
void queue_measurements(FinishedQueue& queue, FileMeasurements measurements);

// Waits for the end of the pass and gathers what its queue holds (for
// callers that do not follow the measurements one by one). Takes the
// queue's items: call it once, and not beside another reader.
FileMeasurements wait_for_all(const FilePass& pass);

// Puts one finished measurement into a FileMeasurements.
void add_figure(FileMeasurements& into, const FinishedMeasurement& item);

}  // namespace lookup
