// Tags and stream facts of an album's files, read from ffprobe's text output,
// with the album title, album artist and album key derived from them.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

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

    // Forgets what was collected, then scans every path whose extension is a
    // meter format; files that cannot be probed are passed over.
    void scan_dir_metadata(const std::vector<std::string>& files);
    // Scans one file and adds it; throws UnreadableAudioFileException.
    void scan_file_orig(const std::string& path);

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

    std::map<std::string, int> album_counts;
    std::map<std::string, int> artist_counts;
    std::map<std::string, std::optional<TrackMetadata>> track_map;  // empty optional: failed probe
    std::vector<long long> disk_nr_list;
    std::string ffprobe_cmd = "ffprobe";

private:
    void add_record(const std::string& key, TrackMetadata rec);
};

}  // namespace redudedid
