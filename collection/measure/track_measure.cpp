/*
 * Turns one audio file into a TrackRow by running lookup's decoding pass, copying its figures over
 * and then reading the tags. A stop, an undecodable file or a missing content hash each end the
 * work early, leaving a row that holds the path and, except for a stop, an error. The display
 * format is built from the codec, the bit depth and the sample rate.
 */
#include "collection/measure/track_measure.h"

#include <array>
#include <string_view>

#include "common/text.h"
#include "lookup/file/lossy_codec.h"
#include "lookup/file/tags.h"
#include "lookup/measuring/file_pass.h"

namespace collection {

namespace {

std::optional<std::string> non_empty(const std::optional<std::string>& v) {
    return v && !v->empty() ? v : std::nullopt;
}

std::string codec_label(const std::string& codec) {
    static const std::array<std::pair<std::string_view, std::string_view>, 12> names{{
        {"flac", "FLAC"}, {"alac", "ALAC"}, {"wavpack", "WavPack"}, {"ape", "APE"}, {"mp3", "MP3"},
        {"mp3float", "MP3"}, {"aac", "AAC"}, {"vorbis", "Vorbis"}, {"opus", "Opus"}, {"wmav2", "WMA"},
        {"dsd_lsbf_planar", "DSF"}, {"dsd_msbf", "DFF"}}};
    // Exact names come before the prefixes, so dsd_msbf becomes DFF before the dsd prefix can make
    // it DSD; names matched by neither are upper-cased.
    for (const auto& [name, label] : names)
        if (codec == name) return std::string(label);
    if (common::text::starts_with(codec, "pcm_")) return "PCM";
    if (common::text::starts_with(codec, "dsd")) return "DSD";
    return common::text::upper_ascii(codec);
}

}  // namespace

std::string format_text(const std::string& codec, const std::optional<long long>& bits, const lookup::SampleRate& rate,
                        bool lossy) {
    const std::string label = codec_label(codec);
    if (const auto* dsd = std::get_if<std::string>(&rate)) return label + " " + *dsd;
    if (lossy) return label;
    const long long hz = std::get<long long>(rate);
    // 96000 divides evenly and gives 96, 44100 gives 44.1; with 24 bits the first reads FLAC
    // 24/96, without a known depth FLAC 96 kHz.
    std::string khz = hz % 1000 == 0 ? std::to_string(hz / 1000) : common::text::format_number("%.1f", hz / 1000.0);
    if (!bits || *bits <= 0) return label + " " + khz + " kHz";
    return label + " " + std::to_string(*bits) + "/" + khz;
}

MeasuredTrack measure_track(const std::string& path, bool lossy_format, std::stop_token stop) {
    MeasuredTrack out;
    TrackRow& row = out.row;
    row.path = path;

    lookup::FilePassOptions options;
    options.pictures = false;
    options.fingerprint = false;
    options.provenance = !lossy_format;
    options.branch_threads = false;  // the scan's workers keep the cores busy
    options.stop = stop;
    lookup::MeasuredFile m = lookup::measure_file(path, options);
    if (m.stopped) {
        out.stopped = true;
        return out;
    }
    if (m.undecodable) {
        row.error = *m.undecodable;
        return out;
    }
    out.content_hash = m.content_hash;
    // Without a hash the file was not read to its end, so its figures are not copied; the last
    // note, if any, says why.
    if (!m.content_hash) {
        row.error = m.measurements.notes.empty() ? std::string("El archivo no se pudo leer entero")
                                                 : m.measurements.notes.back();
        return out;
    }

    const auto& fm = m.measurements;
    // At most five digits reach stoi, so the value fits an int and nothing is thrown; other text
    // leaves dr unset.
    if (!fm.dr.empty() && fm.dr.size() < 6 && std::all_of(fm.dr.begin(), fm.dr.end(), [](char c) { return c >= '0' && c <= '9'; }))
        row.dr = std::stoi(fm.dr);
    row.peak_db = fm.loudness.peak_dbfs;
    row.rms_db = fm.loudness.rms_db;
    row.lufs = fm.loudness.lufs;
    row.lra = fm.loudness.lra;
    row.true_peak = fm.loudness.true_peak;
    if (fm.loudness.blocks) row.loudness_blocks = fm.loudness.blocks->serialise();

    row.codec = m.facts.codec_name;
    row.lossy = lossy_format || lookup::lossy_codec(m.facts.codec_name);
    // The pass was told to skip provenance from lossy_format alone; the decoded codec can still
    // prove lossy, and then the provenance is dropped.
    if (!row.lossy) row.provenance = fm.provenance;
    if (m.facts.sample_rate > 0) row.sample_rate = m.facts.sample_rate;
    row.bit_depth = m.info.bit_depth;
    row.channels = m.info.channels;
    row.duration = m.facts.duration ? m.facts.duration : m.facts.stream_duration;
    if (m.info.sample_rate) row.format = format_text(m.facts.codec_name, m.info.bit_depth, *m.info.sample_rate, row.lossy);

    const lookup::TagRecord tags = lookup::read_tags(path);
    row.title = non_empty(tags.title);
    row.artist = non_empty(tags.artist);
    row.album = non_empty(tags.album);
    row.year = non_empty(tags.year);
    row.track_num = non_empty(tags.track_num);
    return out;
}

}  // namespace collection
