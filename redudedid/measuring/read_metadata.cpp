/*
 * Builds a metadata record per track and answers questions about the album from them. A file's
 * stream facts are first written as probe-style text by probe_text, then read back with patterns
 * by parse_probe_text, so the layout of the one and the patterns of the other must change
 * together. add_record files each result under the base name and updates the album and artist
 * counts and the disc list, which the get_album_* methods and get_disk_nr read. scan_dir_metadata
 * starts from empty state and opens files on several threads, but touches the shared records only
 * after those threads have been joined.
 */
#include "redudedid/measuring/read_metadata.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "redudedid/measuring/audio_track.h"
#include "redudedid/number_format.h"
#include "redudedid/ovra_global.h"
#include "redudedid/support/thread_count.h"
#include "common/pattern.h"
#include "common/text.h"
#include "redudedid/out_messages.h"
#include "redudedid/measuring/sha1.h"

namespace fs = std::filesystem;

namespace redudedid {
namespace {

using common::Pattern;


// Decodes each sequence to its code point and rejects what UTF-8 forbids. For the bytes C3 A9 the
// lead gives length 2 and the bits 3, and the second byte makes (3 << 6) | 0x29 = 0xE9.
bool valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // The length comes from the lead byte's high bits; 0 marks a byte that cannot start a
        // sequence, such as a continuation byte.
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        unsigned cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < len; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        // Overlong forms (C0 80 would decode to 0), values above 0x10FFFF and surrogates have
        // well-formed bits but are still invalid.
        if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
            (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

// Each byte is its own code point, so those from 0x80 up become two bytes: E9 turns into C3 A9. No
// input can fail.
std::string latin1_to_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size() + s.size() / 4);
    for (unsigned char c : s) {
        if (c < 0x80) out += static_cast<char>(c);
        else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

std::optional<long long> to_number(const std::string& digits) { return leading_integer(digits); }

// Gives nothing when the pattern does not match or has no first group.
std::optional<std::string> group1(const Pattern& re, std::string_view text) {
    if (auto m = re.search(text); m && m->groups.size() > 1) return m->groups[1];
    return std::nullopt;
}

// Tag line: the name, a colon, then the value up to its last non-blank
// character. PCRE2's \v would match line feeds, so the vertical tab is spelt out.
const Pattern& tag_regex(const std::string& field) {
    // Only blanks may stand before the name, so an album_artist line does not match the artist
    // pattern. The patterns are function statics, built once on the first call.
    static const Pattern album("^\\s*album\\s*:[ \\t\\f\\x0B]*([\\S \\t\\f\\x0B]+\\S).*$", true, true);
    static const Pattern artist("^\\s*artist\\s*:[ \\t\\f\\x0B]*([\\S \\t\\f\\x0B]+\\S).*$", true, true);
    static const Pattern title("^\\s*title\\s*:[ \\t\\f\\x0B]*([\\S \\t\\f\\x0B]+\\S).*$", true, true);
    static const Pattern genre("^\\s*genre\\s*:[ \\t\\f\\x0B]*([\\S \\t\\f\\x0B]+\\S).*$", true, true);
    if (field == "album") return album;
    if (field == "artist") return artist;
    if (field == "title") return title;
    return genre;
}

// Splits the stream summary at its commas and reads the pieces by position: " flac, 44100 Hz,
// stereo, s16" gives codec flac, rate 44100, channel "stereo" and bit 16. Pieces that are absent
// leave their fields unset.
void parse_stream_line(const std::string& audio, TrackMetadata& rec) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = audio.find(',', start);
        pieces.push_back(audio.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    static const Pattern word("\\s*(\\w+)");
    static const Pattern digits("(\\d+)");
    static const Pattern bits("\\((\\d+) bit\\)");
    if (pieces.size() > 0) rec.codec = group1(word, pieces[0]);
    if (pieces.size() > 1) rec.sampling_rate = group1(digits, pieces[1]);
    if (pieces.size() > 2) rec.channel = common::text::trim_ascii(pieces[2]);
    if (pieces.size() > 3) {
        // The bracketed depth is tried first: "s32 (24 bit)" must give 24, not the 32 of its
        // container. "s16" gives its own digits, and a name without digits, such as "fltp", falls
        // back to 16.
        if (auto b = group1(bits, pieces[3])) rec.bit = b;
        else if (auto d = group1(digits, pieces[3])) rec.bit = d;
        else rec.bit = "16";
    }
}

}  // namespace

RetrieveMetadata::RetrieveMetadata() = default;

// Reduces a value repeated around a semicolon to one copy: "Blue Train; Blue Train" gives "Blue
// Train". The repeated part must have at least three characters, so "Up; Up" comes back unchanged.
// parse_probe_text applies this to album, artist and genre as well as title.
std::string RetrieveMetadata::match_repetitive_title(const std::string& text) {
    static const Pattern rep("(\\S[\\S ]+\\S)\\s*;\\s*\\1", true);
    if (auto m = rep.search(text); m && m->groups.size() > 1 && m->groups[1]) return *m->groups[1];
    return text;
}

TrackMetadata RetrieveMetadata::parse_probe_text(const std::string& file_name, const std::string& raw) {
    // Decided for the text as a whole: one malformed byte has every byte read as Latin-1.
    const std::string text = valid_utf8(raw) ? raw : latin1_to_utf8(raw);
    TrackMetadata rec;
    rec.file_name = file_name;
    for (const char* field : {"album", "artist", "title", "genre"}) {
        if (auto v = group1(tag_regex(field), text)) {
            std::string value = match_repetitive_title(*v);
            const std::string f = field;
            if (f == "album") rec.album = value;
            else if (f == "artist") rec.artist = value;
            else if (f == "title") rec.title = value;
            else rec.genre = value;
        }
    }
    // Only the leading digits are captured, so "3/12" gives track 3 and a date of "2001-05-03"
    // gives "2001".
    static const Pattern track("^\\s*track\\s*\\:\\s*(\\d+).*$", true, true);
    static const Pattern date("^\\s*date\\s*\\:\\s*(\\d+).*$", true, true);
    static const Pattern disc("^\\s*disc\\s*:\\s*(\\d+).*$", true, true);
    // The first matching line wins. probe_text writes the stream's duration and bit rate before
    // the file's, so the stream's are preferred; where they read "N/A" the digits fail to match
    // and the search goes on to the [FORMAT] values.
    static const Pattern size("^size=\\s*(\\d+)\\s*$", true, true);
    static const Pattern bitrate("^bit_rate=\\s*(\\d+)\\s*$", true, true);
    static const Pattern duration("^duration=\\s*(\\d+\\.\\d+)\\s*$", true, true);
    if (auto v = group1(track, text)) rec.track_nr = to_number(*v);
    rec.date = group1(date, text);
    if (auto v = group1(disc, text)) rec.disk_nr = to_number(*v);
    rec.size = group1(size, text);
    rec.bitrate = group1(bitrate, text);
    // Digits beyond a double's range (stod would throw) leave the duration unknown.
    if (auto v = group1(duration, text)) {
        const double seconds = std::strtod(v->c_str(), nullptr);
        if (std::isfinite(seconds)) rec.duration = seconds;
    }

    static const Pattern stream("Stream.*Audio:(.*)$", true, true);
    if (auto audio = group1(stream, text)) parse_stream_line(*audio, rec);
    return rec;
}

// The counts and the disc list are updated before rec is moved into the map. A second file with
// the same base name replaces the map entry, while the counts and the list keep both.
void RetrieveMetadata::add_record(const std::string& key, TrackMetadata rec) {
    if (rec.album) ++album_counts[*rec.album];
    if (rec.artist) ++artist_counts[*rec.artist];
    if (rec.disk_nr) disk_nr_list.push_back(*rec.disk_nr);
    track_map[key] = std::move(rec);
}

namespace {

// dump_metadata() of libavformat and av_log()'s clean-up, as they shaped a
// tag in the probing program's text: a line break continues under an empty
// key, a carriage return becomes a blank, backspace and form/line tabs go,
// each piece keeps at most 255 bytes, other control bytes turn into '?'.
void append_tag_line(std::string& out, const std::string& key, const std::string& value) {
    // As wide as "    " plus a padded key. With no name before the colon, a second line of a value
    // that reads "title: x" is not taken for a tag by tag_regex.
    static const std::string continuation = "    " + std::string(16, ' ') + ": ";
    std::string line = "    " + key;
    // Short keys are padded to 16 characters ("title" gets 11 blanks); longer ones are kept whole.
    if (key.size() < 16) line.append(16 - key.size(), ' ');
    line += ": ";
    std::size_t p = 0;
    while (p < value.size()) {
        // The piece runs up to the next control character handled below, or to the end of the
        // value when find_first_of returns npos.
        const std::size_t len = std::min(value.find_first_of("\x08\x0a\x0b\x0c\x0d", p), value.size()) - p;
        line.append(value, p, std::min<std::size_t>(len, 255));
        // Skips the full piece, so bytes beyond the 255 copied are dropped rather than carried
        // into another piece.
        p += len;
        if (p >= value.size()) break;
        if (value[p] == '\r') line += ' ';
        if (value[p] == '\n') line += "\n" + continuation;
        ++p;
    }
    // Runs last and spares 0x08 to 0x0D, so the line feeds just inserted for continuations
    // survive.
    for (char& c : line) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x08 || (u > 0x0D && u < 0x20)) c = '?';
    }
    out += line;
    out += '\n';
}

std::string seconds_text(const std::optional<double>& v) {
    if (!v) return "N/A";
    char buf[64];
    // "%f" writes six decimals, 247.04 as "247.040000", which meets the duration pattern's need
    // for digits on both sides of a point.
    std::snprintf(buf, sizeof buf, "%f", *v);
    return buf;
}

std::string count_text(const std::optional<long long>& v) { return v ? std::to_string(*v) : "N/A"; }

// The opened file's facts, or nothing when it cannot be opened as audio.
std::shared_ptr<const decoding::StreamFacts> open_facts(const std::string& path) {
    // A file that does not open gives a null pointer instead of a DecodeError, because
    // scan_dir_metadata calls this on worker threads, where an escaping exception would end the
    // program.
    try {
        return std::make_shared<const decoding::StreamFacts>(decoding::Decoder(path).facts());
    } catch (const decoding::DecodeError& e) {
        if (log_enabled(LogLevel::info)) ovra_log_info(std::string("RetrieveMetadata: ") + e.what());
        return nullptr;
    }
}

}  // namespace

std::string RetrieveMetadata::probe_text(const decoding::StreamFacts& f) {
    std::string text;
    if (!f.tags.empty()) {
        text += "  Metadata:\n";
        for (const auto& [key, value] : f.tags) append_tag_line(text, key, value);
    }
    text += "  Stream #0:0: Audio: " + f.codec_summary + "\n";
    // The [STREAM] block must stay ahead of [FORMAT], as parse_probe_text takes the first usable
    // duration and bit rate it meets.
    text += "[STREAM]\nduration=" + seconds_text(f.stream_duration) + "\nbit_rate=" + count_text(f.stream_bit_rate) +
            "\n[/STREAM]\n";
    text += "[FORMAT]\nsize=" + count_text(f.size) + "\nduration=" + seconds_text(f.duration) +
            "\nbit_rate=" + count_text(f.bit_rate) + "\n[/FORMAT]\n";
    return text;
}

TrackMetadata RetrieveMetadata::from_facts(const std::string& file_name, const decoding::StreamFacts& facts) {
    return parse_probe_text(file_name, probe_text(facts));
}

// Adds one file to the records already held, without clearing them. Facts passed in save opening
// the file; otherwise it is opened here. On failure the name is entered with an empty record
// before the exception is thrown.
void RetrieveMetadata::scan_file_orig(const std::string& path, std::shared_ptr<const decoding::StreamFacts> facts) {
    const std::string name = fs::path(path).filename().string();
    if (!facts) facts = open_facts(path);
    if (!facts) {
        track_map[name] = std::nullopt;
        throw UnreadableAudioFileException(path);
    }
    add_record(name, from_facts(name, *facts));
}

void RetrieveMetadata::scan_dir_metadata(const std::vector<std::string>& files, const KnownFacts& known) {
    album_counts.clear();
    artist_counts.clear();
    track_map.clear();
    disk_nr_list.clear();
    std::vector<std::string> kept;
    for (const std::string& f : files)
        if (AudioTrack::format_code(fs::path(f).extension().string()) >= 0) kept.push_back(f);

    // Facts the decoding already had are taken as they are; the other files
    // (WAV files read directly, files that did not open for decoding) are
    // opened side by side. Records are added in list order, so the result is
    // the same as reading one file after the other.
    std::vector<std::shared_ptr<const decoding::StreamFacts>> facts(kept.size());
    std::vector<std::size_t> missing;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        // Looked up by the full path exactly as listed. A null entry counts as missing, so the
        // file is opened again.
        const auto it = known.find(kept[i]);
        if (it != known.end() && it->second) facts[i] = it->second;
        else missing.push_back(i);
    }
    std::atomic<std::size_t> next{0};
    // With nothing missing this is 0, and no thread is started.
    const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(get_thread_cnt()), missing.size());
    {
        // The threads share only the counter, from which each takes a different index, so no two
        // write the same slot of facts. The closing brace joins them, which must happen before the
        // loop below reads the slots.
        std::vector<std::jthread> pool;
        for (std::size_t w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (std::size_t k = next++; k < missing.size(); k = next++)
                    facts[missing[k]] = open_facts(kept[missing[k]]);
            });
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const std::string name = fs::path(kept[i]).filename().string();
        if (facts[i]) add_record(name, from_facts(name, *facts[i]));
        else track_map[name] = std::nullopt;
    }
}

// Null both for an unknown name and for a file that could not be read. The pointer refers into
// track_map, so it must not be used after the next scan.
const TrackMetadata* RetrieveMetadata::get_track(const std::string& file_name) const {
    const auto it = track_map.find(file_name);
    if (it == track_map.end() || !it->second) return nullptr;
    return &*it->second;
}

// An unknown file, an unset field and an unknown field name all give nothing, so a caller cannot
// tell them apart from the result.
std::optional<std::string> RetrieveMetadata::get_value(const std::string& file_name, const std::string& field) const {
    const TrackMetadata* t = get_track(file_name);
    if (!t) return std::nullopt;
    auto num = [](const std::optional<long long>& v) -> std::optional<std::string> {
        return v ? std::optional<std::string>(std::to_string(*v)) : std::nullopt;
    };
    if (field == "file_name") return t->file_name;
    if (field == "album") return t->album;
    if (field == "artist") return t->artist;
    if (field == "title") return t->title;
    if (field == "genre") return t->genre;
    if (field == "track_nr") return num(t->track_nr);
    if (field == "date") return t->date;
    if (field == "disk_nr") return num(t->disk_nr);
    if (field == "size") return t->size;
    if (field == "bitrate") return t->bitrate;
    if (field == "duration") return t->duration ? std::optional<std::string>(format_shortest(*t->duration)) : std::nullopt;
    if (field == "codec") return t->codec;
    if (field == "sampling_rate") return t->sampling_rate;
    if (field == "channel") return t->channel;
    if (field == "bit") return t->bit;
    return std::nullopt;
}

// Only tagged tracks are counted: nine tracks of one album and one without an album tag still give
// that album's title. Two different spellings give "Various".
std::optional<std::string> RetrieveMetadata::get_album_title() const {
    if (album_counts.size() > 1) return std::string("Various");
    if (album_counts.empty()) return std::nullopt;
    return album_counts.begin()->first;
}

// The list has one element in each case; with no artist known that element is empty, so callers
// must check it before use.
std::vector<std::optional<std::string>> RetrieveMetadata::get_album_artist() const {
    if (artist_counts.size() > 1) return {std::string("Various Artists")};
    if (artist_counts.empty()) return {std::nullopt};
    return {artist_counts.begin()->first};
}

// Hashes the size, codec, duration and bit rate of each track, joined without separators, followed
// by the total duration and total size. Tags do not enter, and file names count only through the
// order they give the tracks. A track without a size or codec is left out of the key and of both
// totals. Any change to the number formatting or the order changes the fingerprint.
std::string RetrieveMetadata::get_album_sha1() const {
    std::string key;
    double d = 0.0, s = 0.0;
    for (const auto& [name, rec] : track_map) {  // names in code-point order
        if (!rec || !rec->size || rec->size->empty() || !rec->codec || rec->codec->empty()) continue;
        key += *rec->size;
        key += *rec->codec;
        if (rec->duration) {
            key += format_shortest(*rec->duration);
            d += *rec->duration;
        }
        if (rec->bitrate) {
            // Digits that to_number cannot convert enter the key as they stand.
            if (auto b = to_number(*rec->bitrate)) key += std::to_string(*b);
            else key += *rec->bitrate;
        }
        s += std::strtod(rec->size->c_str(), nullptr);  // digits only; never throws
    }
    key += format_shortest(d);
    key += format_shortest(s);
    return sha1_hex(key);
}

// The first disc number recorded, which after scan_dir_metadata belongs to the earliest file in
// the list that has one.
std::optional<long long> RetrieveMetadata::get_disk_nr() const {
    if (disk_nr_list.empty()) return std::nullopt;
    return disk_nr_list.front();
}

bool RetrieveMetadata::track_unreadable_failure(const std::string& file_name) const {
    // Tests only whether the name has an entry; a file entered with an empty record gives false.
    return track_map.find(file_name) == track_map.end();
}

}  // namespace redudedid
