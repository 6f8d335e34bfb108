// Tags and stream facts of an album's files, with the album title, album
// artist and album key derived from them. The facts come from opening each
// file with the decoder (redudedid/decoding), usually the very opening that
// decoded it; they are read through the text the ffprobe program printed for
// them, so every field keeps the form it always had.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "redudedid/decoding/decoder.h"

namespace redudedid {

// One file's metadata; a key is present only when it was found.
struct TrackMetadata {
    std::optional<std::string> file_name;
    std::optional<std::string> album;
    std::optional<std::string> artist;
    std::optional<std::string> title;
    std::optional<std::string> genre;
    std::optional<long long> track_nr;
    std::optional<std::string> date;       // leading digits of the date tag
    std::optional<long long> disk_nr;
    std::optional<std::string> size;       // bytes, digits
    std::optional<std::string> bitrate;    // bits per second, digits
    std::optional<double> duration;        // seconds
    std::optional<std::string> codec;
    std::optional<std::string> sampling_rate;  // Hz, digits
    std::optional<std::string> channel;
    std::optional<std::string> bit;        // bits per sample, digits
};

class UnreadableAudioFileException : public std::runtime_error {
public:
    explicit UnreadableAudioFileException(const std::string& path)
        : std::runtime_error("problematic file: " + path) {}
};

class RetrieveMetadata {
public:
    RetrieveMetadata();

    // Facts already read, by the path as given in the files list.
    using KnownFacts = std::map<std::string, std::shared_ptr<const decoding::StreamFacts>>;

    // Forgets what was collected, then scans every path whose extension is a
    // meter format, taking the facts from `known` where they are; files that
    // cannot be opened are passed over.
    void scan_dir_metadata(const std::vector<std::string>& files, const KnownFacts& known = {});
    // Scans one file (or takes the facts given) and adds it; throws
    // UnreadableAudioFileException.
    void scan_file_orig(const std::string& path, std::shared_ptr<const decoding::StreamFacts> facts = nullptr);

    // The field (a key name of TrackMetadata) as text; empty when the file has
    // no record, an empty marker, or no such field. Numbers come as decimal
    // text, the duration in its shortest form (245.626122, 180.0).
    std::optional<std::string> get_value(const std::string& file_name, const std::string& field) const;
    // The file's record; nullptr when never scanned or when its probe failed.
    const TrackMetadata* get_track(const std::string& file_name) const;

    std::optional<std::string> get_album_title() const;   // "Various" for several albums
    std::vector<std::optional<std::string>> get_album_artist() const;  // one element
    std::string get_album_sha1() const;                    // 40 hex digits
    std::optional<long long> get_disk_nr() const;
    // True when the file was never scanned (a failed probe leaves a marker).
    bool track_unreadable_failure(const std::string& file_name) const;

    static std::string match_repetitive_title(const std::string& text);
    // Builds a record from ffprobe's text (standard error and output together).
    static TrackMetadata parse_probe_text(const std::string& file_name, const std::string& text);
    // The part of that text the record is made from, written from the facts:
    // the tag lines, the stream line, and the stream's and format's sizes.
    static std::string probe_text(const decoding::StreamFacts& facts);
    static TrackMetadata from_facts(const std::string& file_name, const decoding::StreamFacts& facts);

    std::map<std::string, int> album_counts;
    std::map<std::string, int> artist_counts;
    std::map<std::string, std::optional<TrackMetadata>> track_map;  // empty optional: failed probe
    std::vector<long long> disk_nr_list;

private:
    void add_record(const std::string& key, TrackMetadata rec);
};

}  // namespace redudedid
