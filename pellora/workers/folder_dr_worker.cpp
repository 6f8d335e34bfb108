/*
 * Lists the audio files directly in a folder, measures each on its own async task and posts every
 * result to the owner's thread. The list is fixed before the first measurement, so the total and
 * the indexes posted later refer to the same sorted names. A short queue of futures keeps results
 * in name order even when a later file finishes first. A run ends with all_done, with error, or
 * with neither when it was stopped.
 */
#include "pellora/workers/folder_dr_worker.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <filesystem>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "lookup/measuring/dr_value.h"
#include "pellora/look/text_format.h"

namespace pellora {

namespace fs = std::filesystem;

const QStringList FolderDRWorker::EXTS = {".flac", ".dsf", ".dff"};

FolderDRWorker::FolderDRWorker(QString folder, DrFn fn, QObject* parent)
    : TaskThread(parent), folder_(std::move(folder)), fn_(fn ? std::move(fn) : DrFn([](const std::string& p) { return lookup::calc_dr(p, nullptr, 1); })) {}

FolderDRWorker::~FolderDRWorker() { stop_and_wait(); }

std::vector<std::string> FolderDRWorker::audio_files(const std::string& folder) {
    std::error_code ec;
    fs::directory_iterator it(fs::path(folder), ec);
    std::vector<std::string> names;
    // A failed open leaves `ec` set and skips the loop; a failed increment sets it and ends the
    // loop.
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code type_ec;
        // A separate error code keeps one unreadable entry from ending the listing: is_directory
        // then answers false and the entry is still judged by its extension.
        if (it->is_directory(type_ec)) continue;
        std::string name = it->path().filename().string();
        if (EXTS.contains(QString::fromStdString(extension_of(name)))) names.push_back(name);
    }
    // Names gathered before a failure are dropped, so a partial listing is never taken for the
    // whole folder.
    if (ec)
        throw std::runtime_error("No se pudo leer la carpeta " + fs::path(folder).filename().string() + ": " +
                                 ec.message());
    std::sort(names.begin(), names.end());
    return names;
}

void FolderDRWorker::work() {
    try {
        const std::string folder = folder_.toStdString();
        std::vector<std::string> names = audio_files(folder);
        if (names.empty()) {
            post([this] { emit error(QStringLiteral("No se encontraron archivos FLAC o DSF en la carpeta.")); });
            return;
        }
        post([this, total = static_cast<int>(names.size())] { emit files_listed(total); });
        // Two files at a time (the machine's cores permitting), reported in
        // name order as each one's turn comes.
        const size_t width = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 2);
        std::deque<std::future<std::string>> running;
        size_t started = 0;
        for (size_t i = 0; i < names.size(); ++i) {
            // The front of `running` is always the task for names[i]. With three files and a width
            // of 2, the first pass starts files 0 and 1 and waits for 0; the second starts 2 and
            // waits for 1.
            while (started < names.size() && running.size() < width && !stop_requested()) {
                // Up to two calls of `fn_` overlap, so a function given to the constructor must
                // bear concurrent calls.
                running.push_back(std::async(std::launch::async, fn_, (fs::path(folder) / names[started]).string()));
                ++started;
            }
            if (running.empty()) return;  // stopped before this file
            // get() rethrows what the measurement threw, which ends the whole run with error.
            // Unwinding destroys the remaining futures, and a future from std::async waits for its
            // task, so no task outlives work().
            std::string dr = running.front().get();
            running.pop_front();
            post([this, index = static_cast<int>(i), name = QString::fromStdString(names[i]),
                  value = QString::fromStdString(dr)] { emit track_done(index, name, value); });
            if (stop_requested()) return;  // the files under way end first
        }
        post([this] { emit all_done(); });
    } catch (const std::exception& e) {
        post([this, text = QString::fromUtf8(e.what())] { emit error(text); });
    }
}

}  // namespace pellora
