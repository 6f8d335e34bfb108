// Measuring one file or one album: the per-track results, the album's DR
// value and the album's metadata.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "redudedid/measuring/audio_track.h"
#include "redudedid/measuring/read_metadata.h"

namespace redudedid {

// One measured file. The name and the failure flag are always set; a file
// that failed has nothing else.
struct MeterTrackResult {
    std::string file_name;                 // base name with extension
    std::optional<int> ovra;
    std::optional<double> dB_peak;
    std::optional<double> dB_rms;
    std::optional<std::string> duration;   // m:ss
    std::optional<std::string> sha1;
    bool fail = false;
};

// What a scan's worker asks of run_mp besides the file.
struct RunMpExtras {
    int decoder_threads = 0;  // the codec's threads, 0: libavcodec's choice
    // Receives the stream facts of the opening that decoded the file.
    std::shared_ptr<const decoding::StreamFacts>* facts = nullptr;
};

// Decodes and measures one file, writes its progress line (or its "- fail - "
// line) to the message stream and returns the result. `at` is filled when
// given; without it a decoded (non-WAV) file is measured as its samples
// arrive, and the whole track is never held.
MeterTrackResult run_mp(const std::string& full_file, AudioTrack* at = nullptr, const RunMpExtras& extras = {});

// The progress line of a measured file: name, ":", " \t ", "DR " and the value.
std::string progress_line(const std::string& file_name, int ovra);
// The line of a file that could not be measured: "- fail - ", the path and,
// when known, the reason in brackets (one line, the path shortened to the
// file's name inside it).
std::string fail_line(const std::string& path, const std::string& reason);

// Sorts paths by their components, code-point order within a component.
void sort_paths(std::vector<std::string>& paths);

class DynamicRangeMeter {
public:
    // Reads the collection folder from the settings (creating the file).
    DynamicRangeMeter();

    void write_to_local_db(bool flag = false) { write_to_db = flag; }

    // Measures one file; on success adds its value to `ovra` and appends the result.
    bool scan_file(const std::string& file_name);
    // Measures a folder's audio files (or a files list) as one album on
    // `thread_cnt` workers; returns the count of tracks that make the album
    // value, 0 when none, -1 when dir_name is not a folder.
    int scan_mp(const std::optional<std::string>& dir_name, int thread_cnt,
                const std::optional<std::vector<std::string>>& files_list = std::nullopt);


    std::vector<MeterTrackResult> res_list;
    // Paths that could not be measured: those of the last scan_mp, and every
    // one scan_file failed on.
    std::vector<std::string> failed_files;
    std::string dir_name;
    int ovra = 0;
    RetrieveMetadata meta_data;
    bool write_to_db = false;   // the local-database flag
    std::string coll_dir;
    std::string table_txt;     // the last report text written
};

}  // namespace redudedid
