// The one decoding pass over the looked-up file. It is opened when the
// lookup starts (the stream facts come from the opened file) and decodes on
// a thread of its own while the identification asks the web services; every
// whole-file figure comes from the same decoded samples:
//   DR           the meter's branch (44100 Hz, 16-bit), the meter's core
//   loudness     the native stream through ebur128 + astats, and the
//                true-peak path (192 kHz)
//   waveform     mono floats at 8000 Hz
//   spectrogram  mono floats at 44100 Hz
//   fingerprint  the native stream as 16-bit samples, first 120 s
//   provenance   the native stream, before any resampling
// Each branch runs on its own thread. The results are only read by the
// lookup's thread, after they are complete.
#pragma once

#include <future>
#include <memory>
#include <string>
#include <vector>

#include "lookup/fingerprint.h"
#include "lookup/lookup_result.h"
#include "lookup/loudness.h"
#include "lookup/provenance.h"
#include "lookup/stream_info.h"

namespace lookup {

// The whole-file figures of one pass. A measurement that failed keeps its
// empty value and says why in `notes` (Spanish lines for the record).
struct FileMeasurements {
    std::string dr = "NA";
    LoudnessInfo loudness;
    Bytes waveform;
    Bytes spectrogram;
    std::optional<Provenance> provenance;
    std::vector<std::string> notes;
};

struct FilePass {
    StreamInfo info;  // known as soon as the file is open
    // Ready once 120 s (or the whole stream) are decoded; a failure is
    // kept as a std::runtime_error saying why.
    std::shared_future<Fingerprint> fingerprint;
    // Ready when the pass has ended.
    std::shared_future<FileMeasurements> measurements;
    // The pass's thread: releasing the last reference stops the pass early
    // (when it is still running) and waits for its end.
    std::shared_ptr<void> running;
};

// Opens `path` on the calling thread and starts decoding it. Never throws
// for the file's sake: a file that cannot be opened gives empty facts, a
// failed fingerprint and measurements with DR "NA" and a note.
FilePass start_file_pass(const std::string& path);

// A pass whose results are known already (tests, benchmarks).
FilePass ready_file_pass(StreamInfo info, Fingerprint fingerprint, FileMeasurements measurements);

}  // namespace lookup
