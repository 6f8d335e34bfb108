/*
 * Walks the given roots depth first and gathers audio files and problems. In Walker, folder and
 * entry call each other: folder reads a directory's names and hands each to entry, which descends
 * again or records a file. Both share one result and one set of entered folders across the roots,
 * so overlapping roots visit a folder once. Sorting and removing duplicate paths wait until the
 * last root is done.
 */
#include "collection/walk/walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <tuple>
#include <utility>

#include "common/pattern.h"
#include "common/text.h"

namespace collection {

namespace {

struct Extension {
    const char* name;
    bool lossy;
};
constexpr Extension kExtensions[] = {
    {".flac", false}, {".wav", false}, {".aif", false}, {".aiff", false}, {".aifc", false}, {".wv", false},
    {".ape", false},  {".m4a", false}, {".alac", false}, {".dsf", false}, {".dff", false},  {".mp3", true},
    {".ogg", true},   {".oga", true},  {".opus", true},  {".aac", true},  {".wma", true},   {".mpc", true},
};

std::string errno_text(int error) {
    if (error == EACCES || error == EPERM) return "permiso denegado";
    return std::strerror(error);
}

std::string join(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

struct Walker {
    WalkResult result;
    std::set<std::pair<dev_t, ino_t>> entered;

    void folder(const std::string& path, const struct stat& st) {
        // The folder is marked before it is read, so a link inside it that leads back here finds
        // the mark and the recursion ends.
        if (!entered.insert({st.st_dev, st.st_ino}).second) return;  // a link loop, or a folder seen already
        DIR* dir = ::opendir(path.c_str());
        if (!dir) {
            result.problems.push_back({path, "No se puede leer la carpeta (" + errno_text(errno) + ")", true});
            return;
        }
        std::vector<std::string> names;
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it starts at zero and is saved before closedir can change it.
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name != "." && name != "..") names.push_back(name);
        }
        const int read_error = errno;
        ::closedir(dir);
        if (read_error != 0)
            result.problems.push_back({path, "No se pudo leer entera la carpeta (" + errno_text(read_error) + ")", true});
        // readdir promises no order. Sorting also settles which path wins when two names lead to
        // one folder: with a link A to its sibling B, the files are listed under A.
        std::sort(names.begin(), names.end());
        // The directory is closed by now, so deep recursion does not hold one descriptor open per
        // level.
        for (const std::string& name : names) entry(path, name);
    }

    void entry(const std::string& parent, const std::string& name) {
        const std::string path = join(parent, name);
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            struct stat link {};
            if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
                if (errno == ELOOP || errno == ENOENT) return;  // a dangling or looping link: nothing there
            }
            bool lossy = false;
            if (is_audio_name(name, &lossy))
                result.problems.push_back({path, "No se puede leer el archivo (" + errno_text(errno) + ")", true});
            return;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!name.empty() && name[0] == '.') return;  // hidden folders
            folder(path, st);
            return;
        }
        bool lossy = false;
        if (!is_audio_name(name, &lossy)) return;
        if (!S_ISREG(st.st_mode)) {
            result.problems.push_back({path, "No es un archivo normal (FIFO, dispositivo...): se omite", false});
            return;
        }
        FoundFile f;
        f.path = path;
        f.album_folder = album_folder_of(parent);
        f.size = st.st_size;
        // Widened before multiplying, so the product is computed in long long: 12 s and 5 ns give
        // 12000000005.
        f.mtime_ns = static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        f.lossy_format = lossy;
        result.files.push_back(std::move(f));
    }
};

// The root as given, without trailing slashes (but "/" stays).
std::string clean_root(std::string root) {
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
}

}  // namespace

bool is_audio_name(const std::string& name, bool* lossy) {
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = common::text::lower_ascii(name.substr(dot));
    for (const Extension& e : kExtensions)
        if (ext == e.name) {
            if (lossy) *lossy = e.lossy;
            return true;
        }
    return false;
}

bool is_disc_folder(const std::string& name) {
    // The number must end at a word boundary: "CD 2 - Live" matches, while "CD2b" and "CD2_live"
    // do not.
    static const common::Pattern disc(R"(^(?:cd|dis[ck]|disco)[\s._-]*\d+\b)", true);
    return disc.search(name).has_value();
}

std::string album_folder_of(const std::string& folder) {
    const auto slash = folder.find_last_of('/');
    // A folder directly under "/" keeps its own path even when named "CD1", as cutting at slash 0
    // would leave an empty album folder.
    if (slash == std::string::npos || slash == 0) return folder;
    if (!is_disc_folder(folder.substr(slash + 1))) return folder;
    return folder.substr(0, slash);
}

WalkResult walk_folders(const std::vector<std::string>& roots) {
    Walker w;
    for (const std::string& given : roots) {
        const std::string root = clean_root(given);
        struct stat st {};
        if (::stat(root.c_str(), &st) != 0) {
            w.result.problems.push_back({root, "No se puede leer la carpeta (" + errno_text(errno) + ")", true});
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // A root goes straight to folder, so a hidden folder given as a root is walked,
            // although entry would pass it over.
            w.folder(root, st);
        } else {
            const auto slash = root.find_last_of('/');
            w.entry(slash == std::string::npos ? "." : root.substr(0, slash), root.substr(slash + 1));
        }
    }
    auto& files = w.result.files;
    std::sort(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) {
        return std::tie(a.album_folder, a.path) < std::tie(b.album_folder, b.path);
    });
    // unique drops only neighbours, and the sort has put equal paths together. Roots "/m" and
    // "/m/a.flac" both yield "/m/a.flac", which is kept once.
    files.erase(std::unique(files.begin(), files.end(), [](const FoundFile& a, const FoundFile& b) { return a.path == b.path; }),
                files.end());
    return w.result;
}

}  // namespace collection
