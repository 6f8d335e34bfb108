/*
 * Decodes a file once and feeds its samples to branches for DR, loudness, pictures, provenance and
 * fingerprint. When a measuring branch ends, its figure goes into a FinishedQueue, and add_figure
 * folds the queued items into one FileMeasurements. The fingerprint travels apart, through a
 * promise. The same run_pass serves both a background jthread (start_file_pass) and the caller's
 * own thread (measure_file). It settles the promise and queues an empty figure for each missing
 * kind before it closes the queue, so a reader does not wait for a result that will not come.
 */
#include "lookup/measuring/file_pass.h"

#include <atomic>
#include <functional>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "lookup/file/decode_failure.h"
#include "lookup/measuring/dr_value.h"
#include "lookup/measuring/images.h"
#include "lookup/measuring/provenance_sink.h"

namespace lookup {

namespace dec = redudedid::decoding;

namespace {

// Passes a branch's samples on to `inner` and, once the branch has ended,
// runs `done` on the branch's thread.
class OnFinish : public dec::SampleSink {
public:
    // Holds references, so the wrapped sink and the flag must outlive this object.
    OnFinish(dec::SampleSink& inner, std::atomic<bool>& fed, std::function<void()> done)
        : inner_(inner), fed_(fed), done_(std::move(done)) {}
    void start(const dec::BlockFormat& format) override { inner_.start(format); }
    void consume(const dec::SampleBlock& block) override {
        // An empty block does not count as audio. The flag publishes no other data, so relaxed
        // order is enough.
        if (block.frames > 0) fed_.store(true, std::memory_order_relaxed);
        inner_.consume(block);
    }
    void finish() override {
        // The inner sink must be finished first, because `done_` reads its result. If finish
        // throws, `done_` is skipped and queue_missing supplies the empty figure later.
        inner_.finish();
        done_();
    }
    bool wants_more() const override { return inner_.wants_more(); }

private:
    dec::SampleSink& inner_;
    std::atomic<bool>& fed_;  // whether any branch got a sample
    std::function<void()> done_;
};

// Computes one figure and queues it; a computation that throws queues the
// empty figure of its kind with a note saying why.
template <typename Compute>
void queue_figure(FinishedQueue& out, Figure empty, const char* failed, Compute compute) {
    // The push stands outside the try, so one call queues one item, either the figure or its empty
    // form with a note. The empty form still carries its kind.
    FinishedMeasurement item;
    try {
        item = compute();
    } catch (const std::exception& e) {
        item = {std::move(empty), {std::string(failed) + e.what()}};
    }
    out.push(std::move(item));
}

// dr_text sets `why` whenever it returns "NA", so the note has its reason.
FinishedMeasurement dr_of(redudedid::MeasuringSink& sink, int channels) {
    FinishedMeasurement item;
    std::string why;
    DrFigure figure{dr_text(sink.result(channels), &why)};
    if (figure.dr == "NA") item.notes.push_back("No se pudo medir el DR: " + why);
    item.figure = std::move(figure);
    return item;
}

// The empty figure of every kind that was not queued.
void queue_missing(FinishedQueue& out) {
    // The index of each entry is its place in the Figure variant, which is also the key for `has`.
    // A kind added to Figure needs an entry here too, or its absence would go unfilled.
    const Figure empties[] = {DrFigure{}, LoudnessInfo{}, WaveformPicture{}, SpectrogramPicture{}, ProvenanceVerdict{}};
    for (const auto& empty : empties)
        if (!out.has(empty.index())) out.push({empty, {}});
}

// Decodes the whole file once into every measurement's branch that
// `options` asks for (a branch left out queues its empty figure).
void run_pass(dec::Decoder& decoder, const FilePassOptions& options, std::stop_token stop,
              std::promise<Fingerprint>& fingerprint, FinishedQueue& out) {
    // A promise can be set just once and a second attempt throws, so this records whether the sink
    // has already settled it.
    std::atomic<bool> fingerprint_set = false;
    std::atomic<bool> fed = false;
    std::string failure;
    // Either stop request ends the pass: the caller's (options), or the
    // release of the pass's last reference (`stop`).
    std::stop_source either;
    // A callback built on a token that is already stopped runs at once, so an early request is not
    // lost. Both callbacks are destroyed before `either`, which they hold by reference.
    std::stop_callback by_owner(stop, [&either] { either.request_stop(); });
    std::stop_callback by_caller(options.stop, [&either] { either.request_stop(); });
    try {
        const dec::StreamFacts& facts = decoder.facts();
        FingerprintSink fp_sink(declared_duration(facts), [&](std::optional<Fingerprint> result, std::string why) {
            if (result)
                fingerprint.set_value(std::move(*result));
            else
                fingerprint.set_exception(std::make_exception_ptr(std::runtime_error("fingerprint: " + why)));
            fingerprint_set = true;
        });
        // Measured as the samples arrive: the track is never held whole.
        redudedid::MeasuringSink dr;
        LoudnessMeter loudness(facts.sample_rate);
        // The pictures' column widths come from the declared length: each
        // column is reduced as soon as its samples are in.
        const std::optional<double> seconds = declared_duration(facts);
        WaveformSink waveform(800, 120, seconds);
        SpectrogramSink spectrogram(800, 200, seconds);
        // Without a value here the `full_band` sink below is still built, but it gets no branch
        // and its picture is not asked for.
        const std::optional<dec::FormatRequest> full_band_format = full_band_request(facts);
        SpectrogramSink full_band(800, 200, seconds);
        ProvenanceSink provenance(facts);

        // Each figure leaves from its branch's thread as soon as the branch
        // ends.
        OnFinish dr_end(dr, fed, [&] {
            queue_figure(out, DrFigure{}, "No se pudo medir el DR: ", [&] { return dr_of(dr, facts.channels); });
        });
        OnFinish loudness_end(loudness, fed, [&] {
            queue_figure(out, LoudnessInfo{}, "No se pudo medir la sonoridad: ",
                         [&] { return FinishedMeasurement{loudness.result(), {}}; });
        });
        OnFinish waveform_end(waveform, fed, [&] {
            queue_figure(out, WaveformPicture{}, "No se pudo dibujar la forma de onda: ",
                         [&] { return FinishedMeasurement{WaveformPicture{waveform.png()}, {}}; });
        });
        // Both spectrograms make one figure, queued by the branch that ends last.
        std::atomic<int> spectrograms_left = options.pictures && full_band_format ? 2 : 1;
        // With two branches the counter goes from 2 to 1 to 0: the first to end sees 1 and
        // returns, the last sees 0 and builds the figure. The decrement is atomic, so two branches
        // ending together cannot both see 0. With one branch it starts at 1 and the figure is
        // built at once.
        auto spectrogram_done = [&] {
            if (--spectrograms_left > 0) return;
            queue_figure(out, SpectrogramPicture{}, "No se pudo dibujar el espectrograma: ", [&] {
                SpectrogramPicture picture = spectrogram.picture();
                if (full_band_format) {
                    SpectrogramPicture whole = full_band.picture();
                    // The three full-band fields are set together or not at all, so a range or
                    // rate does not appear without its image.
                    if (!whole.png.empty()) {
                        picture.full_band_png = std::move(whole.png);
                        picture.full_band_db_range = whole.db_range;
                        picture.full_band_rate = whole.rate;
                    }
                }
                return FinishedMeasurement{std::move(picture), {}};
            });
        };
        OnFinish spectrogram_end(spectrogram, fed, spectrogram_done);
        OnFinish full_band_end(full_band, fed, spectrogram_done);
        OnFinish provenance_end(provenance, fed, [&] {
            queue_figure(out, ProvenanceVerdict{}, "No se pudo juzgar la procedencia: ",
                         [&] { return FinishedMeasurement{ProvenanceVerdict{provenance.result()}, {}}; });
        });
        // The branch keeps the settings the meter gives it and only its sink is replaced. Without
        // the replacement the DR would be measured but not queued, and queue_missing would put an
        // empty figure in its place.
        dec::Branch dr_branch = redudedid::meter_branch(dr);
        dr_branch.sink = &dr_end;
        dec::Branch provenance_branch = provenance.branch();
        provenance_branch.sink = &provenance_end;

        dec::RunOptions run;
        run.branch_threads = options.branch_threads;
        // The branches (or the other files decoded at once) keep both cores
        // busy; the codec's own threads would only add switching.
        run.decoder_threads = 1;
        run.stop = either.get_token();
        run.progress = [&out](double share) { out.set_share(share); };
        // DR and loudness run in each pass, while the other branches depend on `options`.
        std::vector<dec::Branch> branches{dr_branch, loudness_branch(loudness_end)};
        if (options.provenance) branches.push_back(provenance_branch);
        if (options.pictures) {
            branches.push_back({kWaveformFormat, &waveform_end});
            branches.push_back({kSpectrogramFormat, &spectrogram_end});
            if (full_band_format) branches.push_back({*full_band_format, &full_band_end});
        }
        // Needs no OnFinish wrapper, since this sink reports through the callback given to it
        // above.
        if (options.fingerprint) branches.push_back({kFingerprintFormat, &fp_sink});
        decoder.run(std::move(branches), run);
    } catch (const dec::DecodeError& e) {
        failure = e.what();
        // Stopped on request: the figures not made are simply missing.
        if (e.kind() != dec::DecodeError::Kind::stopped) {
            // An item without a figure carries just its note. The file is marked undecodable only
            // if no measuring branch got a sample: one that breaks off midway keeps the figures
            // already queued and gains a note.
            out.push({std::nullopt, {undecodable_note(e)}});
            if (!fed) out.mark_undecodable(undecodable_note(e));
        }
    } catch (const std::exception& e) {
        failure = e.what();
        out.push({std::nullopt, {"No se pudieron medir el DR, la sonoridad ni las imágenes: " + failure}});
    }
    // The handlers above fall through to here, so a failed or stopped pass is completed like a
    // successful one. This has to come before close.
    queue_missing(out);
    // Covers a fingerprint that was not asked for as well as a pass that ended before the sink
    // reported. Whoever waits on the future gets an error with the cause instead of a broken
    // promise.
    if (!fingerprint_set)
        fingerprint.set_exception(std::make_exception_ptr(
            std::runtime_error("fingerprint: " + (failure.empty() ? std::string("no samples") : failure))));
    out.close();
}

}  // namespace

FilePass start_file_pass(const std::string& path) { return start_file_pass(path, FilePassOptions{}); }

// The file is opened on the caller's thread, so `info` is filled in on return and only the
// decoding is left to the background.
FilePass start_file_pass(const std::string& path, const FilePassOptions& options) {
    FilePass pass;
    pass.finished = std::make_shared<FinishedQueue>();
    std::promise<Fingerprint> fingerprint;
    pass.fingerprint = fingerprint.get_future().share();

    std::unique_ptr<dec::Decoder> decoder;
    try {
        decoder = std::make_unique<dec::Decoder>(path);
    } catch (const dec::DecodeError& e) {
        // A file that cannot be opened still yields a complete pass: a failed fingerprint, a note,
        // the empty figures and a closed queue. `info` keeps its defaults and no thread is
        // started.
        pass.finished->mark_undecodable(undecodable_note(e));
        fingerprint.set_exception(std::make_exception_ptr(std::runtime_error(std::string("fingerprint: ") + e.what())));
        pass.finished->push({std::nullopt, {undecodable_note(e)}});
        queue_missing(*pass.finished);
        pass.finished->close();
        return pass;
    }
    pass.info = stream_info_of(decoder->facts());
    // The decoder and the promise can only be moved, while `work` is copied into the thread and
    // must stay usable for the fallback below. Sharing them through one State keeps the lambda
    // copyable. `options` is captured by value because the caller's object may be gone before the
    // pass ends.
    struct State {
        std::unique_ptr<dec::Decoder> decoder;
        std::promise<Fingerprint> fingerprint;
        std::shared_ptr<FinishedQueue> out;
    };
    auto state = std::make_shared<State>(State{std::move(decoder), std::move(fingerprint), pass.finished});
    auto work = [state, options](std::stop_token stop) {
        run_pass(*state->decoder, options, stop, state->fingerprint, *state->out);
    };
    try {
        // The jthread's destructor asks the pass to stop and joins it.
        pass.running = std::make_shared<std::jthread>(work);
    } catch (const std::system_error&) {
        // An empty token cannot request a stop, so here only `options.stop` can cut the pass
        // short, and this function returns after the decoding has ended.
        work(std::stop_token());  // no thread to be had: decode here
    }
    return pass;
}

MeasuredFile measure_file(const std::string& path, const FilePassOptions& options) {
    MeasuredFile m;
    FinishedQueue out;
    // No future is taken from this promise: run_pass needs one to settle, and the fingerprint is
    // dropped with it.
    std::promise<Fingerprint> fingerprint;
    try {
        dec::Decoder decoder(path);
        m.facts = decoder.facts();
        m.info = stream_info_of(m.facts);
        run_pass(decoder, options, std::stop_token(), fingerprint, out);
        m.stopped = options.stop.stop_requested();
        // The hash is asked for only after a pass that was neither stopped nor marked undecodable.
        // If it fails, the figures stay and a note is added directly to the result, ahead of those
        // still in the queue.
        if (!m.stopped && !out.undecodable()) {
            try {
                m.content_hash = decoder.content_hash();
            } catch (const dec::DecodeError& e) {
                m.measurements.notes.push_back(undecodable_note(e));
            }
        }
    } catch (const dec::DecodeError& e) {
        // Reached when the file cannot be opened, since run_pass handles its own decoding errors.
        // No empty figures are queued here, so the measurements keep their defaults.
        out.mark_undecodable(undecodable_note(e));
        out.push({std::nullopt, {undecodable_note(e)}});
        out.close();
    }
    // The queue is closed by now, so the loop below can empty it without waiting.
    m.undecodable = out.undecodable();
    while (auto item = out.pop(std::chrono::milliseconds(0))) add_figure(m.measurements, *item);
    return m;
}

// Builds a pass whose results are all known beforehand: the fingerprint is already set, the queue
// is filled and closed, and `running` stays empty because there is no thread to join.
FilePass ready_file_pass(StreamInfo info, Fingerprint fingerprint, FileMeasurements m) {
    FilePass pass;
    pass.info = std::move(info);
    std::promise<Fingerprint> fp;
    fp.set_value(std::move(fingerprint));
    pass.fingerprint = fp.get_future().share();
    pass.finished = std::make_shared<FinishedQueue>();
    queue_measurements(*pass.finished, std::move(m));
    return pass;
}

// The reverse of add_figure: splits finished measurements into one item per kind. The notes go
// first in an item of their own, as they are no longer tied to a figure.
void queue_measurements(FinishedQueue& out, FileMeasurements m) {
    out.push({std::nullopt, std::move(m.notes)});
    out.push({DrFigure{m.dr}, {}});
    out.push({m.loudness, {}});
    out.push({WaveformPicture{std::move(m.waveform)}, {}});
    SpectrogramPicture spectrogram;
    spectrogram.png = std::move(m.spectrogram);
    spectrogram.db_range = m.spectrogram_db_range;
    spectrogram.full_band_png = std::move(m.spectrogram_full_band);
    spectrogram.full_band_db_range = m.spectrogram_full_band_db_range;
    spectrogram.full_band_rate = m.spectrogram_full_band_rate;
    out.push({std::move(spectrogram), {}});
    out.push({ProvenanceVerdict{m.provenance}, {}});
    out.set_share(1.0);
    out.close();
}

// Notes accumulate while a figure replaces the earlier one of its kind, so the last item wins. An
// item with no figure adds only its notes.
void add_figure(FileMeasurements& into, const FinishedMeasurement& item) {
    into.notes.insert(into.notes.end(), item.notes.begin(), item.notes.end());
    if (!item.figure) return;
    // std::visit needs a call operator for each kind of Figure, so a new kind needs one here.
    struct Put {
        FileMeasurements& m;
        void operator()(const DrFigure& f) const { m.dr = f.dr.empty() ? "NA" : f.dr; }
        void operator()(const LoudnessInfo& f) const { m.loudness = f; }
        void operator()(const WaveformPicture& f) const { m.waveform = f.png; }
        void operator()(const SpectrogramPicture& f) const {
            m.spectrogram = f.png;
            m.spectrogram_db_range = f.db_range;
            m.spectrogram_full_band = f.full_band_png;
            m.spectrogram_full_band_db_range = f.full_band_db_range;
            m.spectrogram_full_band_rate = f.full_band_rate;
        }
        void operator()(const ProvenanceVerdict& f) const { m.provenance = f.provenance; }
    };
    std::visit(Put{into}, *item.figure);
}

// Blocks until the queue is drained, checking again after each pop of up to one second. The items
// are taken out of the queue, so a second call on the same pass would not find them again. A pass
// without a queue gives the defaults at once.
FileMeasurements wait_for_all(const FilePass& pass) {
    FileMeasurements m;
    if (!pass.finished) return m;
    while (!pass.finished->drained())
        if (auto item = pass.finished->pop(std::chrono::seconds(1))) add_figure(m, *item);
    return m;
}

}  // namespace lookup
