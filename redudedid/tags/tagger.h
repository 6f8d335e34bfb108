// Writes each measured track's DR value into its own tags, under "DR".
//
// Tags are saved into a copy beside the file, which then replaces the file in
// one rename, so an interrupted save never leaves a half-written audio file.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace redudedid {

class DynamicRangeMeter;
struct MeterTrackResult;

// A file that cannot be tagged: an unsupported type, or a file the tag
// library cannot read or save.
class TaggingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `value` as the file's only "DR" tag item, choosing the tag kind by
// `ext` (lower case, with its dot). Throws TaggingError.
void write_dr_tag(const std::filesystem::path& file, std::string_view ext, const std::string& value);

// "- not tagged - <file> (the tag writer cannot handle .dsf files)".
std::string not_tagged_line(const std::filesystem::path& file);

// Reads the "DR" values back (empty when none); for tests and checks.
std::vector<std::string> read_dr_tag(const std::filesystem::path& file, std::string_view ext);

class Tagger {
public:
    static constexpr std::array<std::string_view, 10> EXTENSIONS = {
        ".flac", ".mp3", ".ogg", ".opus", ".mp4", ".m4a", ".wav", ".ape", ".ac3", ".wma"};

    Tagger() = default;

    // Tags every result of the meter's last scan, in order; the first error
    // stops the run and propagates (files tagged before keep their tags).
    // With a files list the meter has no folder, so the paths of the list
    // (as the meter was given them) say where each result's file lies.
    void write_dr_tags(const DynamicRangeMeter& meter,
                       const std::optional<std::vector<std::string>>& files_list = std::nullopt);

    // False when the extension is not in EXTENSIONS; throws TaggingError.
    bool update_track_tags(const MeterTrackResult& result);
    bool update_track_tags(const MeterTrackResult& result, const std::filesystem::path& file);

    // update_track_tags, writing the "- not tagged - " line of a file whose
    // type has no tag writer. Throws TaggingError.
    bool tag_or_report(const MeterTrackResult& result, const std::filesystem::path& file);

    const std::string& dir_name() const { return dir_name_; }

private:
    std::string dir_name_;
};

}  // namespace redudedid
