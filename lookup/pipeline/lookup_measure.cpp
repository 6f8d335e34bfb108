// The lookup's measurements: each figure of the decoding pass goes into the
// record as soon as it arrives, and the DR database comparisons as soon as
// their search ends; each is told to the observer then. Only the lookup's
// thread writes the record.
#include "lookup/measuring/file_pass.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/pipeline/lookup_state.h"
#include "lookup/pipeline/measurements.h"

namespace lookup {

namespace {

constexpr auto kTick = std::chrono::milliseconds(100);

// Writes one figure into the record and tells its section.
struct TakeFigure {
    LookupState& s;

    void operator()(const DrFigure& f) const {
        s.record.dr = f.dr.empty() ? "NA" : f.dr;
        s.report.section(s.record, Section::dr);
    }
    void operator()(const LoudnessInfo& f) const {
        auto& r = s.record;
        r.peak_dbfs = f.peak_dbfs;
        r.rms_db = f.rms_db;
        r.lufs = f.lufs;
        r.true_peak = f.true_peak;
        r.lra = f.lra;
        s.report.section(r, Section::loudness);
    }
    void operator()(const WaveformPicture& f) const {
        if (!f.png.empty()) s.record.waveform = f.png;
        s.report.section(s.record, Section::waveform);
    }
    void operator()(const SpectrogramPicture& f) const {
        if (!f.png.empty()) {
            s.record.spectrogram = f.png;
            s.record.spectrogram_db_range = f.db_range;
        }
        if (!f.full_band_png.empty()) {
            s.record.spectrogram_full_band = f.full_band_png;
            s.record.spectrogram_full_band_db_range = f.full_band_db_range;
            s.record.spectrogram_full_band_rate = f.full_band_rate;
        }
        s.report.section(s.record, Section::spectrogram);
    }
    void operator()(const ProvenanceVerdict& f) const {
        s.record.provenance = f.provenance;
        s.report.section(s.record, Section::provenance);
    }
};

void take(LookupState& s, const FinishedMeasurement& item) {
    for (const auto& note : item.notes) add_note(s.record, note);
    if (item.figure) std::visit(TakeFigure{s}, *item.figure);
}

// A pass that ended without some of its figures: those stay empty, once.
void take_missing(LookupState& s) {
    constexpr Section kFigures[] = {Section::dr, Section::loudness, Section::waveform, Section::spectrogram,
                                    Section::provenance};
    bool missing = false;
    for (Section section : kFigures) missing = missing || !s.report.told(section);
    if (!missing) return;
    add_note(s.record, "No se pudieron medir el DR, la sonoridad ni las imágenes: "
                       "el paso de decodificación terminó sin dar sus resultados");
    if (!s.record.dr) s.record.dr = "NA";
    for (Section section : kFigures) s.report.section(s.record, section);
}

void take_comparisons(LookupState& s, ComparisonSearch& search) {
    Comparisons c = search.finish();
    s.record.dr_comparisons = std::move(c.rows);
    for (const auto& note : c.notes) add_note(s.record, note);
    s.report.section(s.record, Section::comparisons);
}

}  // namespace

void take_measurements(LookupState& s, const FilePass& pass, const LookupOptions& options) {
    auto& r = s.record;
    ComparisonSearch search(r.artist.value_or(""), r.album.value_or(""), options.measurements, s.services);
    bool compared = false;
    s.report.stage("Midiendo");
    while (pass.finished && !pass.finished->drained() && !s.stop.stop_requested()) {
        if (auto item = pass.finished->pop(kTick))
            take(s, *item);
        else
            s.report.tick();
        if (!compared && search.ready()) {
            take_comparisons(s, search);
            compared = true;
        }
    }
    s.report.flush();  // the share the pass ended with
    if (s.stop.stop_requested()) return;  // what is missing stays missing
    if (const auto why = pass.finished ? pass.finished->undecodable() : std::nullopt; why && !r.file_error) {
        r.file_error = *why;
        add_note(r, *why);
    }
    take_missing(s);
    if (!compared) {
        s.report.stage("Buscando otras ediciones");
        take_comparisons(s, search);
    }
}

}  // namespace lookup
