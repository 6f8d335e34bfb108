/*
 * Opens the decoder on the caller's thread, so the stream facts are there at once, then hands it
 * with two promises to a worker whose single decode feeds all the sinks. The fingerprint promise
 * can be settled while that decode is still running; the figures follow when it ends. A failed
 * open settles both promises before returning, so no reader waits for a pass that never started.
 */
#include "lookup/file_pass.h"

#include <atomic>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "lookup/dr_value.h"
#include "lookup/images.h"
#include "lookup/provenance_sink.h"

namespace lookup {

namespace dec = redudedid::decoding;

namespace {

std::string undecodable(const std::string& reason) { return "El archivo no se puede decodificar: " + reason; }

// Decodes the whole file once into every measurement's branch.
void run_pass(dec::Decoder& decoder, std::stop_token stop, std::promise<Fingerprint>& fingerprint,
              std::promise<FileMeasurements>& done) {
    FileMeasurements m;
    // Guards the promise, since settling it twice throws std::future_error. Atomic because the
    // sink's callback may run on a branch thread.
    std::atomic<bool> fingerprint_set = false;
    std::string failure;
    try {
        const dec::StreamFacts& facts = decoder.facts();
        FingerprintSink fp_sink(declared_duration(facts), [&](std::optional<Fingerprint> result, std::string why) {
            if (result)
                fingerprint.set_value(std::move(*result));
            else
                fingerprint.set_exception(std::make_exception_ptr(std::runtime_error("fingerprint: " + why)));
            fingerprint_set = true;
        });
        redudedid::MeterSampleSink dr(declared_duration(facts).value_or(0));
        LoudnessMeter loudness(facts.sample_rate);
        WaveformSink waveform(800, 120);
        SpectrogramSink spectrogram(800, 200);
        ProvenanceSink provenance(facts);

        dec::RunOptions options;
        options.branch_threads = true;
        options.stop = stop;
        // The branches are given addresses of the locals above, so these must outlive the run;
        // their results are taken only after it returns.
        decoder.run({redudedid::meter_branch(dr),
                     {kLoudnessFilters, dec::SampleType::f64, true, &loudness.loudness_sink()},
                     {kTruePeakFilters, dec::SampleType::f64, true, &loudness.true_peak_sink()},
                     {kWaveformFilters, dec::SampleType::f32, false, &waveform},
                     {kSpectrogramFilters, dec::SampleType::f32, false, &spectrogram},
                     {kFingerprintFilters, dec::SampleType::s16, false, &fp_sink},
                     provenance.branch()},
                    options);
        std::string why;
        // Read in a statement of its own because the order in which call arguments are evaluated
        // is unspecified, and take_matrix() is one of them below.
        const int rate = dr.sample_rate();
        m.dr = dr_text(redudedid::measure_samples(redudedid::SampleMatrix(dr.take_matrix()), rate), &why);
        // A DR that can't be measured only adds a note; the remaining figures are still collected.
        if (m.dr == "NA") m.notes.push_back("No se pudo medir el DR: " + why);
        m.loudness = loudness.result();
        m.waveform = waveform.png();
        m.spectrogram = spectrogram.png();
        m.provenance = provenance.result();
    } catch (const dec::DecodeError& e) {
        // Whatever was assigned to m before the throw is kept. A failure inside run() leaves every
        // figure at its default, so DR stays "NA".
        failure = e.what();
        m.notes.push_back(undecodable(failure));
    } catch (const std::exception& e) {
        failure = e.what();
        m.notes.push_back("No se pudieron medir el DR, la sonoridad ni las imágenes: " + failure);
    }
    // Also reached when the run ended normally without the callback; failure is then empty and the
    // reason reads "no samples".
    if (!fingerprint_set)
        fingerprint.set_exception(std::make_exception_ptr(
            std::runtime_error("fingerprint: " + (failure.empty() ? std::string("no samples") : failure))));
    done.set_value(std::move(m));
}

}  // namespace

FilePass start_file_pass(const std::string& path) {
    FilePass pass;
    std::promise<Fingerprint> fingerprint;
    std::promise<FileMeasurements> done;
    pass.fingerprint = fingerprint.get_future().share();
    pass.measurements = done.get_future().share();

    std::unique_ptr<dec::Decoder> decoder;
    try {
        decoder = std::make_unique<dec::Decoder>(path);
    } catch (const dec::DecodeError& e) {
        fingerprint.set_exception(std::make_exception_ptr(std::runtime_error(std::string("fingerprint: ") + e.what())));
        FileMeasurements m;
        m.notes.push_back(undecodable(e.what()));
        done.set_value(std::move(m));
        return pass;
    }
    // Taken while this thread is still the decoder's only user; the worker starts further down.
    pass.info = stream_info_of(decoder->facts());
    struct State {
        std::unique_ptr<dec::Decoder> decoder;
        std::promise<Fingerprint> fingerprint;
        std::promise<FileMeasurements> done;
    };
    // Promises and unique_ptr can't be copied, but the lambda must be: the thread gets one copy
    // and the fallback below may call the other. Sharing the state allows both.
    auto state = std::make_shared<State>(State{std::move(decoder), std::move(fingerprint), std::move(done)});
    auto work = [state](std::stop_token stop) { run_pass(*state->decoder, stop, state->fingerprint, state->done); };
    try {
        // The jthread's destructor asks the pass to stop and joins it.
        pass.running = std::make_shared<std::jthread>(work);
    } catch (const std::system_error&) {
        // The call then returns only after the whole decode, with running left null. An empty stop
        // token never asks for a stop.
        work(std::stop_token());  // no thread to be had: decode here
    }
    return pass;
}

FilePass ready_file_pass(StreamInfo info, Fingerprint fingerprint, FileMeasurements measurements) {
    FilePass pass;
    pass.info = std::move(info);
    std::promise<Fingerprint> fp;
    // Values stored before the promises go out of scope stay readable through the shared futures.
    fp.set_value(std::move(fingerprint));
    pass.fingerprint = fp.get_future().share();
    std::promise<FileMeasurements> m;
    m.set_value(std::move(measurements));
    pass.measurements = m.get_future().share();
    return pass;
}

}  // namespace lookup
