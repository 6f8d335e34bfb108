// The folders walked: every audio file the meter can read, grouped into
// albums. Links are followed, but a folder already entered (same device and
// inode) is not entered again, so link loops end; FIFOs, devices and hidden
// folders are passed over; a folder that cannot be read becomes a problem
// and the walk goes on.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace collection {

struct FoundFile {
    std::string path;
    std::string album_folder;  // the folder, or its parent for a disc subfolder
    long long size = 0;
    long long mtime_ns = 0;
    bool lossy_format = false;  // by its extension: MP3, Ogg, Opus, AAC, WMA, Musepack
};

struct WalkProblem {
    std::string path;
    std::string message;  // Spanish
    bool folder = false;  // an unreadable folder (becomes an error album)
};

struct WalkResult {
    std::vector<FoundFile> files;  // sorted by album, then path
    std::vector<WalkProblem> problems;
};

// Whether a file name's extension is one the meter reads; sets `lossy`.
bool is_audio_name(const std::string& name, bool* lossy = nullptr);

// "CD1", "CD 2", "Disc 2", "Disk3", "Disco 2" (any case, a suffix may follow).
bool is_disc_folder(const std::string& name);

// The album folder of a file's folder.
std::string album_folder_of(const std::string& folder);

WalkResult walk_folders(const std::vector<std::string>& roots);

}  // namespace collection
