// Writes each measured track's DR value into its own tags, under "DR".
//
// Tags are saved into a copy beside the file, which is checked and then
// replaces the file in one rename (file_copy.h): an interrupted or failed
// save never leaves a half-written audio file.
#pragma once

#include <array>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace redudedid {

class DynamicRangeMeter;
struct MeterTrackResult;

// A file that cannot be tagged: an unsupported type, a file the tag library
// cannot read or save, or one whose copy cannot be made, written or moved.
// what() gives the reason without the file's path.
class TaggingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes `value` as the file's only "DR" tag item, choosing the tag kind by
// `ext` (lower case, with its dot). Throws TaggingError.
void write_dr_tag(const std::filesystem::path& file, std::string_view ext, const std::string& value);

// "- not tagged - <file> (the tag writer cannot handle .dsf files)".
std::string not_tagged_line(const std::filesystem::path& file);
// "Not tagged: <file>: <reason>", the error line of a file that failed.
std::string tag_failed_line(const std::filesystem::path& file, const std::string& reason);

// Reads the "DR" values back (empty when none); for tests and checks.
std::vector<std::string> read_dr_tag(const std::filesystem::path& file, std::string_view ext);

class Tagger {
public:
    static constexpr std::array<std::string_view, 10> EXTENSIONS = {
        ".flac", ".mp3", ".ogg", ".opus", ".mp4", ".m4a", ".wav", ".ape", ".ac3", ".wma"};

    // Notes when the run started: copies of an interrupted tagging that are
    // older than that are removed from each folder before it is tagged.
    Tagger();

    // Tags every result of the meter's last scan, in order, through
    // tag_or_report: a file that cannot be tagged is reported and counted,
    // and the others are still tagged. With a files list the meter has no
    // folder, so the paths of the list (as the meter was given them) say
    // where each result's file lies.
    void write_dr_tags(const DynamicRangeMeter& meter,
                       const std::optional<std::vector<std::string>>& files_list = std::nullopt);

    // False when the extension is not in EXTENSIONS; throws TaggingError.
    bool update_track_tags(const MeterTrackResult& result);
    bool update_track_tags(const MeterTrackResult& result, const std::filesystem::path& file);

    // update_track_tags, after clearing the file's folder of stale copies
    // (once per folder). True when tagged. A type without a tag writer gets
    // the "- not tagged - " line; a file that fails gets its error line and
    // counts as failed.
    bool tag_or_report(const MeterTrackResult& result, const std::filesystem::path& file);

    const std::string& dir_name() const { return dir_name_; }
    // Files that could not be tagged so far.
    int failed() const { return failed_; }

private:
    void clean_folder_once(const std::filesystem::path& folder);

    std::string dir_name_;
    std::chrono::system_clock::time_point started_;
    std::set<std::string> cleaned_;
    int failed_ = 0;
};

}  // namespace redudedid
