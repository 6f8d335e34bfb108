#include "redudedid/measuring/dynamic_range_meter.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string_view>
#include <thread>

#include "common/terminal_text.h"
#include "redudedid/decoding/decoder.h"
#include "redudedid/measuring/audio_math.h"
#include "redudedid/measuring/compute_ovra.h"
#include "redudedid/measuring/measure_file.h"
#include "redudedid/measuring/struct_duration.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_config.h"
#include "redudedid/ovra_global.h"
#include "common/paths.h"

namespace fs = std::filesystem;

namespace redudedid {

std::string progress_line(const std::string& file_name, int ovra) {
    // A line break or an escape sequence in the name would forge lines (the
    // window reads the DR from this one) or drive the terminal.
    return common::terminal_text(file_name) + ": \t DR " + std::to_string(ovra);
}

std::string fail_line(const std::string& path, const std::string& reason) {
    std::string why = reason;
    // The line already names the file: the reason names it by its base name.
    const std::string base = fs::path(path).filename().string();
    if (!path.empty())
        for (std::size_t at = 0; (at = why.find(path, at)) != std::string::npos; at += base.size())
            why.replace(at, path.size(), base);
    why = common::terminal_text(why, common::Controls::blank);
    const auto first = why.find_first_not_of(' ');
    const auto last = why.find_last_not_of(' ');
    why = first == std::string::npos ? std::string() : why.substr(first, last - first + 1);
    constexpr std::size_t kLongest = 160;
    if (why.size() > kLongest) why = why.substr(0, kLongest - 3) + "...";
    std::string line = "- fail - " + common::terminal_text(path);
    if (!why.empty()) line += " (" + why + ")";
    return line;
}

namespace {

// run_mp without a track to fill, for a decoded file: nothing but the
// measurement is kept. Empty when the file is one the track path must read.
std::optional<MeterTrackResult> run_streamed(const std::string& full_file, const RunMpExtras& extras) {
    const std::string ext = common::extension_lower(full_file);
    const int code = AudioTrack::format_code(ext);
    std::error_code ec;
    if (code < 0 || ext == ".wav" || !fs::exists(fs::path(full_file), ec)) return std::nullopt;
    MeterTrackResult res;
    res.file_name = fs::path(full_file).filename().string();
    try {
        decoding::RunOptions options;
        // A file measured alone: decoding on this thread, measuring on one of
        // its own beside it. Files measured side by side keep one thread each.
        options.branch_threads = extras.decoder_threads != 1;
        options.decoder_threads = 1;
        const DrMeasurement m = measure_decoded_file(full_file, code, options, extras.facts);
        res.ovra = m.dr;
        res.dB_peak = m.dB_peak;
        res.dB_rms = m.dB_rms;
        res.duration = m.duration;
        res.sha1 = m.sha1;
        res.fail = false;
        print_msg(progress_line(res.file_name, m.dr));  // one write, flushed at once
    } catch (const std::exception& e) {  // MeasureError, or no memory
        if (log_enabled(LogLevel::info)) ovra_log_info(std::string("run_mp: ") + e.what());
        print_msg(fail_line(full_file, e.what()));
        res = MeterTrackResult{};
        res.file_name = fs::path(full_file).filename().string();
        res.fail = true;
    }
    return res;
}

}  // namespace

MeterTrackResult run_mp(const std::string& full_file, AudioTrack* at, const RunMpExtras& extras) {
    if (!at) {
        if (std::optional<MeterTrackResult> r = run_streamed(full_file, extras)) return std::move(*r);
    }
    MeterTrackResult res;
    res.file_name = fs::path(full_file).filename().string();
    AudioTrack local;
    AudioTrack& track = at ? *at : local;
    StructDuration duration;
    bool opened = false;
    track.decoder_threads = extras.decoder_threads;
    // Only a regular file (links followed) is decoded: a FIFO named x.flac
    // would hold the decoder until killed, a folder or device is no track.
    std::error_code ec;
    const bool regular = fs::is_regular_file(fs::path(full_file), ec);
    std::string reason;
    try {
        opened = regular && track.open(full_file);
        reason = track.error;
    } catch (const std::exception& e) {  // e.g. no memory for the samples
        opened = false;
        reason = e.what();
    }
    if (!regular) reason = fs::exists(fs::path(full_file), ec) ? "not a regular file" : "no such file";
    if (extras.facts) *extras.facts = track.facts;
    if (!opened) {
        print_msg(fail_line(full_file, reason));
        res.fail = true;
        return res;
    }
    const OvraResult r = compute_ovra(track.Y, track.Fs, &duration);
    res.ovra = r.ovra;
    res.dB_peak = r.dB_peak;
    res.dB_rms = r.dB_rms;
    res.duration = duration.to_str();
    res.sha1 = sha1_track_v1(track.Y, track.get_file_ext_code());
    res.fail = false;
    print_msg(progress_line(res.file_name, r.ovra));  // one write, flushed at once
    return res;
}

void sort_paths(std::vector<std::string>& paths) {
    auto parts = [](const std::string& p) {
        std::vector<std::string> out;
        for (const auto& c : fs::path(p)) out.push_back(c.string());
        return out;
    };
    std::stable_sort(paths.begin(), paths.end(), [&](const std::string& a, const std::string& b) {
        return parts(a) < parts(b);
    });
}

DynamicRangeMeter::DynamicRangeMeter() {
    std::error_code ec;
    const std::string dir = get_collection_dir();
    const fs::path real = fs::weakly_canonical(fs::path(dir), ec);
    coll_dir = ec ? dir : real.string();
}

bool DynamicRangeMeter::scan_file(const std::string& file_name) {
    MeterTrackResult r = run_mp(file_name);
    if (r.fail) {
        failed_files.push_back(file_name);
        return false;
    }
    ovra += r.ovra.value_or(0);
    res_list.push_back(std::move(r));
    return true;
}

namespace {

struct Measured {
    std::vector<MeterTrackResult> results;
    RetrieveMetadata::KnownFacts facts;  // what each decoding learnt of its file
};

Measured measure_all(const std::vector<std::string>& files, int thread_cnt) {
    std::vector<MeterTrackResult> results(files.size());
    std::vector<std::shared_ptr<const decoding::StreamFacts>> facts(files.size());
    const bool parallel = thread_cnt > 1 && files.size() > 1;
    auto measure = [&](std::size_t i) {
        RunMpExtras extras;
        // One file per worker already keeps the cores busy: a codec's own
        // threads would only add switching.
        if (parallel) extras.decoder_threads = 1;
        extras.facts = &facts[i];
        results[i] = run_mp(files[i], nullptr, extras);
    };
    if (!parallel) {
        for (std::size_t i = 0; i < files.size(); ++i) measure(i);
    } else {
        std::atomic<std::size_t> next{0};
        const std::size_t workers = std::min<std::size_t>(static_cast<std::size_t>(thread_cnt), files.size());
        std::vector<std::jthread> pool;
        pool.reserve(workers);
        for (std::size_t w = 0; w < workers; ++w)
            pool.emplace_back([&] {
                for (std::size_t i = next++; i < files.size(); i = next++) measure(i);
            });
    }  // joined here
    Measured m;
    m.results = std::move(results);
    for (std::size_t i = 0; i < files.size(); ++i)
        if (facts[i]) m.facts.emplace(files[i], std::move(facts[i]));
    return m;
}

}  // namespace

int DynamicRangeMeter::scan_mp(const std::optional<std::string>& dir, int thread_cnt,
                               const std::optional<std::vector<std::string>>& files_list) {
    ovra = 0;
    std::vector<std::string> entries;
    if (!files_list) {
        std::error_code ec;
        if (!dir || !fs::is_directory(fs::path(*dir), ec)) return -1;
        for (fs::directory_iterator it(fs::path(*dir), ec), end; !ec && it != end; it.increment(ec))
            entries.push_back(it->path().string());
        sort_paths(entries);
        dir_name = *dir;
    } else {
        entries = *files_list;
        sort_paths(entries);
    }
    std::vector<std::string> kept;
    for (const std::string& e : entries)
        if (AudioTrack::format_code(fs::path(e).extension().string()) >= 0) kept.push_back(e);

    // The metadata comes from the same opening of each file that decoded it;
    // only files read otherwise (WAV) are opened once more for it.
    Measured measured = measure_all(kept, thread_cnt);
    meta_data.scan_dir_metadata(kept, measured.facts);
    res_list.clear();
    failed_files.clear();
    for (std::size_t i = 0; i < kept.size(); ++i) {
        MeterTrackResult& r = measured.results[i];
        if (r.fail) failed_files.push_back(kept[i]);
        else res_list.push_back(std::move(r));
    }

    long long sum = 0;
    int count = 0;
    for (const MeterTrackResult& r : res_list)
        if (r.ovra && *r.ovra > min_dr()) {
            sum += *r.ovra;
            ++count;
        }
    if (res_list.empty() || count <= 0) return 0;
    ovra = static_cast<int>(round_half_even(static_cast<double>(sum) / count));
    return count;
}

}  // namespace redudedid
