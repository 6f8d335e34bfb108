// Embedded tags and cover of one audio file (FLAC Vorbis comments and
// pictures; ID3v2 with APIC frames in DSF and DFF files).
#pragma once

#include <optional>
#include <string>

#include "lookup/record/lookup_result.h"

namespace lookup {

// The twelve normalised tag fields of one file; each empty when not found.
struct TagRecord {
    std::optional<std::string> title;
    std::optional<std::string> album;
    std::optional<std::string> artist;      // falls back to the album artist
    std::optional<std::string> isrc;
    std::optional<std::string> year;        // first four characters of the date
    std::optional<std::string> label;
    std::optional<std::string> catalog;
    std::optional<std::string> barcode;
    std::optional<std::string> release_id;  // MusicBrainz release id
    std::optional<std::string> mbid;        // MusicBrainz recording id
    std::optional<std::string> track_num;   // as written, e.g. 3/12
    std::optional<std::string> disc_num;
};

nlohmann::json to_json(const TagRecord& tags);

// Never throws: an unknown, untagged or damaged file gives the fields found
// so far (often none); `problem`, when given, receives why reading stopped
// early (Spanish, for the record's notes), and stays as it was otherwise.
TagRecord read_tags(const std::string& path, std::string* problem = nullptr);

// The front cover's bytes exactly as stored (the first picture of type 3,
// else the first picture), or empty. Never throws; `problem` as for read_tags.
Bytes read_embedded_cover(const std::string& path, std::string* problem = nullptr);

}  // namespace lookup
