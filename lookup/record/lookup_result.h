// The record that one `lookup` call returns: everything known about one file.
//
// Every member is always there; an empty optional means "not known". Byte
// members (cover, waveform, spectrogram) hold the raw bytes of the picture.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "lookup/provenance/provenance.h"

namespace lookup {

// One other pressing of the same album as the online DR database lists it.
// Rows that were not enriched from their detail page lack label, country,
// catno and engineer.
struct PressingEntry {
    std::optional<std::string> album;
    std::optional<std::string> year;
    std::optional<std::string> dr;
    std::optional<std::string> dr_min;
    std::optional<std::string> dr_max;
    std::optional<std::string> source;
    std::optional<std::string> url;
    std::optional<std::string> label;
    std::optional<std::string> country;
    std::optional<std::string> catno;
    std::optional<std::string> engineer;
};

// Hz for PCM streams, or a finished label such as "DSD64" for DSD streams.
using SampleRate = std::variant<long long, std::string>;

using Bytes = std::string;

// The two levels (dB) between which a spectrogram picture's colours run:
// the colour map's first entry shows `low` and anything below it, its last
// `high` and anything above. The levels are 10·log10 of the one-sided power
// spectral density of the mono mix at 44.1 kHz, samples in full-scale units
// (±1), plus 1e-10: dB relative to full scale squared per Hz, -100 for
// digital silence (the whole-band picture's: of the mono mix at its own
// rate, in the same unit).
struct DbRange {
    double low = 0;
    double high = 0;
};

struct LookupResult {
    std::string path;
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> year;
    std::optional<std::string> release_id;
    std::optional<std::string> mbid;
    std::optional<Bytes> cover;
    std::optional<std::string> dr;  // digits, or "NA" once measured without a value
    std::optional<std::string> label;
    std::optional<std::string> country;
    std::optional<std::string> media;
    std::optional<std::string> catno;
    std::optional<SampleRate> sample_rate;
    std::optional<long long> bit_depth;
    std::optional<long long> channels;
    std::optional<std::string> codec;
    // Seconds, as the file declares it (its audio stream, else its
    // container), without decoding.
    std::optional<double> duration;
    std::optional<double> peak_dbfs;
    std::optional<double> rms_db;
    std::optional<double> lufs;
    std::optional<double> true_peak;
    std::optional<double> lra;  // loudness range (LU), from the same ebur128 pass
    std::optional<Bytes> waveform;
    std::optional<Bytes> spectrogram;
    std::optional<DbRange> spectrogram_db_range;  // set with `spectrogram`, to 0.1 dB
    // The same picture of the whole band of a stream faster than 48 kHz, up
    // to half its rate (DSD: its PCM conversion at 192 kHz, up to 96 kHz), with
    // its colour map's ends and the rate (Hz) of the mono mix it was drawn
    // from; empty for streams of 48 kHz and below.
    std::optional<Bytes> spectrogram_full_band;
    std::optional<DbRange> spectrogram_full_band_db_range;
    std::optional<double> spectrogram_full_band_rate;
    std::vector<std::string> alt_release_ids;
    std::vector<PressingEntry> dr_comparisons;
    int confidence = 0;  // 0 to 99
    std::string interpretation;
    // Whether the stream holds what its container promises (bits, bandwidth).
    std::optional<Provenance> provenance;
    // What could not be done and why, in Spanish, one line per step that
    // failed ("MusicBrainz no responde (tiempo agotado)"); empty when all went well.
    std::vector<std::string> notes;
    // Set when the path could not be read as audio at all (not a regular
    // file, unreadable, or no decoder takes it): why, in Spanish. The same
    // line is among the notes; callers show an error instead of a report.
    std::optional<std::string> file_error;
};

// True when the optional holds a non-empty text.
inline bool filled(const std::optional<std::string>& v) { return v && !v->empty(); }

// The text, or empty (absent) for an empty text: records keep no empty texts.
inline std::optional<std::string> text_or_empty(std::string s) {
    return s.empty() ? std::nullopt : std::optional<std::string>(std::move(s));
}

// Standard base64 (RFC 4648, with padding).
std::string base64_encode(std::string_view bytes);

// JSON of an optional value: the value, or null when absent; of optional
// bytes: base64 text, or null.
template <typename T>
nlohmann::ordered_json value_or_null(const std::optional<T>& v) {
    return v ? nlohmann::ordered_json(*v) : nlohmann::ordered_json(nullptr);
}
nlohmann::ordered_json bytes_or_null(const std::optional<Bytes>& v);

// JSON object of the record with its key names; absent values are null and
// bytes are base64 text. Entries of a PressingEntry leave out absent fields.
nlohmann::ordered_json to_json(const PressingEntry& entry);
nlohmann::ordered_json to_json(const LookupResult& result);
nlohmann::ordered_json to_json(const Provenance& provenance);

// Text of a sample rate as shown to people: digits, or the DSD label.
std::string sample_rate_text(const SampleRate& rate);

}  // namespace lookup
