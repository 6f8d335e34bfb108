/*
 * Turns the lookup record and its parts into JSON, with picture bytes as base64 text. to_json for
 * a LookupResult drives the rest: it calls the overloads for each PressingEntry and for the
 * Provenance, and the small helpers for optional values. ordered_json keeps keys in the order of
 * insertion, so the order of the assignments is the order of the output. Absent fields become null
 * in the record and in the provenance, but are left out of a pressing's object.
 */
#include "lookup/record/lookup_result.h"

namespace lookup {

std::string base64_encode(std::string_view bytes) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole groups of three, each giving four characters: 4 bytes need (4 + 2) / 3 *
    // 4 = 8.
    out.reserve((bytes.size() + 2) / 3 * 4);
    size_t i = 0;
    // Written as i + 2 < size because size - 2 would wrap around for inputs shorter than two
    // bytes.
    for (; i + 2 < bytes.size(); i += 3) {
        // Three bytes are packed into 24 bits and read back as four groups of six. The casts to
        // unsigned char matter: where char is signed, a byte from 0x80 up would extend its sign
        // over the neighbouring bits.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8) |
                           static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    // One byte left fills two characters, the second padded with zero bits: "M" (77) gives 19 and
    // 16, so "TQ==".
    if (rest == 1) {
        const unsigned v = static_cast<unsigned char>(bytes[i]) << 16;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        // Two bytes left fill three characters: "Ma" gives "TWE=". With nothing left, neither
        // branch runs and no padding is added.
        const unsigned v = (static_cast<unsigned char>(bytes[i]) << 16) |
                           (static_cast<unsigned char>(bytes[i + 1]) << 8);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// A present but empty byte string becomes "" and not null, so absence stays distinguishable.
nlohmann::ordered_json bytes_or_null(const std::optional<Bytes>& v) {
    return v ? nlohmann::ordered_json(base64_encode(*v)) : nlohmann::ordered_json(nullptr);
}

std::string sample_rate_text(const SampleRate& rate) {
    if (const auto* hz = std::get_if<long long>(&rate)) return std::to_string(*hz);
    return std::get<std::string>(rate);
}

namespace {

// Leaves the key out when the value is absent, unlike value_or_null, which writes null.
void put_if(nlohmann::ordered_json& j, const char* key, const std::optional<std::string>& v) {
    if (v) j[key] = *v;
}

nlohmann::ordered_json db_range_or_null(const std::optional<DbRange>& range) {
    // The library reads a braced list of pairs that start with a string as an object, so this
    // gives {"low": ..., "high": ...} and not nested arrays.
    return range ? nlohmann::ordered_json{{"low", range->low}, {"high", range->high}} : nlohmann::ordered_json(nullptr);
}

}  // namespace

nlohmann::ordered_json to_json(const PressingEntry& e) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    put_if(j, "album", e.album);
    put_if(j, "year", e.year);
    put_if(j, "dr", e.dr);
    put_if(j, "dr_min", e.dr_min);
    put_if(j, "dr_max", e.dr_max);
    put_if(j, "source", e.source);
    put_if(j, "url", e.url);
    put_if(j, "label", e.label);
    put_if(j, "country", e.country);
    put_if(j, "catno", e.catno);
    put_if(j, "engineer", e.engineer);
    return j;
}

nlohmann::ordered_json to_json(const Provenance& p) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["container_bits"] = p.container_bits;
    j["effective_bits"] = p.effective_bits;
    j["bandwidth_hz"] = p.bandwidth_hz;
    j["upsampled_from_hz"] = value_or_null(p.upsampled_from_hz);
    j["lossy_cutoff_hz"] = value_or_null(p.lossy_cutoff_hz);
    j["verdict"] = p.verdict;
    j["confidence"] = p.confidence;
    // Starts as an explicit array so that a provenance without evidence is written as [] and not
    // null.
    nlohmann::ordered_json evidence = nlohmann::ordered_json::array();
    for (const Evidence& e : p.evidence)
        evidence.push_back({{"rule", e.rule}, {"value", e.value}, {"threshold", e.threshold}, {"text", e.text}});
    j["evidence"] = std::move(evidence);
    j["analysis_version"] = p.analysis_version;
    return j;
}

nlohmann::ordered_json to_json(const LookupResult& r) {
    nlohmann::ordered_json j = nlohmann::ordered_json::object();
    j["path"] = r.path;
    j["title"] = value_or_null(r.title);
    j["artist"] = value_or_null(r.artist);
    j["album"] = value_or_null(r.album);
    j["year"] = value_or_null(r.year);
    j["release_id"] = value_or_null(r.release_id);
    j["mbid"] = value_or_null(r.mbid);
    // Raw picture bytes are not valid UTF-8 in general, and the library throws when it serialises
    // such a string, so byte members must go through bytes_or_null.
    j["cover"] = bytes_or_null(r.cover);
    j["dr"] = value_or_null(r.dr);
    j["label"] = value_or_null(r.label);
    j["country"] = value_or_null(r.country);
    j["media"] = value_or_null(r.media);
    j["catno"] = value_or_null(r.catno);
    // The JSON type follows the variant: a number for a rate in Hz, a string for a label such as
    // "DSD64". The optional is tested first because the later branches dereference it.
    if (!r.sample_rate) {
        j["sample_rate"] = nullptr;
    } else if (const auto* hz = std::get_if<long long>(&*r.sample_rate)) {
        j["sample_rate"] = *hz;
    } else {
        j["sample_rate"] = std::get<std::string>(*r.sample_rate);
    }
    j["bit_depth"] = value_or_null(r.bit_depth);
    j["channels"] = value_or_null(r.channels);
    j["codec"] = value_or_null(r.codec);
    j["duration"] = value_or_null(r.duration);
    j["peak_dbfs"] = value_or_null(r.peak_dbfs);
    j["rms_db"] = value_or_null(r.rms_db);
    j["lufs"] = value_or_null(r.lufs);
    j["true_peak"] = value_or_null(r.true_peak);
    j["lra"] = value_or_null(r.lra);
    j["waveform"] = bytes_or_null(r.waveform);
    j["spectrogram"] = bytes_or_null(r.spectrogram);
    j["spectrogram_db_range"] = db_range_or_null(r.spectrogram_db_range);
    j["spectrogram_full_band"] = bytes_or_null(r.spectrogram_full_band);
    j["spectrogram_full_band_db_range"] = db_range_or_null(r.spectrogram_full_band_db_range);
    j["spectrogram_full_band_rate"] = value_or_null(r.spectrogram_full_band_rate);
    j["alt_release_ids"] = r.alt_release_ids;
    // Rows keep the order of dr_comparisons, and without rows the key still holds an empty array.
    nlohmann::ordered_json rows = nlohmann::ordered_json::array();
    for (const auto& e : r.dr_comparisons) rows.push_back(to_json(e));
    j["dr_comparisons"] = std::move(rows);
    j["confidence"] = r.confidence;
    j["interpretation"] = r.interpretation;
    j["provenance"] = r.provenance ? to_json(*r.provenance) : nlohmann::ordered_json(nullptr);
    // file_error is not written as a key of its own, so a reader of the JSON learns of it only
    // through the notes.
    j["notes"] = r.notes;
    return j;
}

}  // namespace lookup
