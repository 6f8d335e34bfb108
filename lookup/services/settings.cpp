/*
 * Reads the settings file into an immutable snapshot that the key and header getters share, and
 * builds the base addresses of the web services, each of which an environment variable can
 * replace. load_config lays the file over defaults, make_snapshot checks the keys and derives the
 * headers, and current_settings keeps the result until reload_config swaps in another. save_config
 * only writes the file, so a saved change reaches a snapshot already loaded only through
 * reload_config.
 */
#include "lookup/services/settings.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "lookup/services/json_read.h"
#include "common/paths.h"
#include "common/replace_file.h"

namespace lookup {
namespace fs = std::filesystem;

namespace {

fs::path home_dir() { return common::home_folder().value_or(fs::temp_directory_path()); }

// An unset and an empty variable both give the fallback. Trailing slashes go because callers
// append paths that start with one: "host//" becomes "host", then "host/ws/2".
std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    std::string base = (value && *value) ? value : fallback;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base;
}

std::mutex& snapshot_mutex() {
    static std::mutex m;
    return m;
}

// Empty until the first use; read or replace it only while holding snapshot_mutex.
std::shared_ptr<const SettingsSnapshot>& snapshot_slot() {
    static std::shared_ptr<const SettingsSnapshot> slot;
    return slot;
}

// A member that is missing or not a string, such as a number, reads as empty instead of throwing.
std::string text_member(const Config& cfg, const char* name) {
    auto it = cfg.find(name);
    return (it != cfg.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

// Must not call current_settings or the getters built on it: current_settings runs this while
// holding the snapshot mutex, which is not recursive.
std::shared_ptr<const SettingsSnapshot> make_snapshot() {
    auto snap = std::make_shared<SettingsSnapshot>();
    snap->config = load_config(&snap->problem);
    const std::string key = text_member(snap->config, "acoustid_key");
    // An empty key means none was set and is not a refusal; "ab cd" is refused for its space, and
    // the snapshot then holds an empty key.
    snap->acoustid_key_refused = !key.empty() && !plausible_key(key);
    snap->acoustid_key = snap->acoustid_key_refused ? std::string() : key;
    snap->discogs_headers = build_discogs_headers(snap->config);
    const auto refused = [&](const char* name) {
        const std::string value = text_member(snap->config, name);
        return !value.empty() && !plausible_key(value);
    };
    std::vector<std::string> refused_names;
    if (snap->acoustid_key_refused) refused_names.push_back("acoustid_key");
    for (const char* name : {"discogs_key", "discogs_secret"})
        if (refused(name)) refused_names.push_back(name);
    if (!refused_names.empty() && snap->problem.empty()) {
        std::string names;
        for (const std::string& n : refused_names) names += (names.empty() ? "" : ", ") + n;
        snap->problem = "config.json: " + names + " no parece una clave válida y no se envía";
    }
    return snap;
}

}  // namespace

fs::path config_dir() {
#ifdef __APPLE__
    fs::path dir = home_dir() / "Library" / "Application Support" / "Pellora";
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, as the XDG rules ask, and the home folder is used
    // instead.
    fs::path base = (xdg && *xdg && xdg[0] == '/') ? fs::path(xdg) : home_dir() / ".config";
    fs::path dir = base / "pellora";
#endif
    // The folder holds the API keys: the owner's alone (0700), whatever the umask.
    std::error_code ec;
    if (!common::create_private_dirs(dir, ec)) throw fs::filesystem_error("cannot create the settings folder", dir, ec);
    return dir;
}

fs::path config_path() { return config_dir() / "config.json"; }

bool plausible_key(std::string_view key) {
    if (key.empty() || key.size() > 128) return false;
    return std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
               c == '.';
    });
}

Config load_config(std::string* problem) {
    Config cfg = {{"acoustid_key", ""}, {"discogs_key", ""}, {"discogs_secret", ""}};
    try {
        const fs::path path = config_path();
        std::error_code ec;
        // A missing file sets ec, skips the size test and ends at the failed open below, which
        // returns the defaults with no problem reported.
        const std::uintmax_t size = fs::file_size(path, ec);
        if (!ec && size > kLargestConfigFile) {
            // No settings file of ours is that large: reading it would take
            // memory and time, and whatever key it holds is no key.
            if (problem)
                *problem = "config.json ocupa " + std::to_string(size) +
                           " bytes (más de 1 MiB) y no se ha leído: se usan los valores por omisión";
            return cfg;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in) return cfg;
        std::stringstream buffer;
        buffer << in.rdbuf();
        Config file = jsonread::parse<Config>(buffer.str());
        if (!file.is_object()) return cfg;
        // Members from the file win, unknown ones are kept, and a key the file lacks keeps its
        // empty default.
        for (auto it = file.begin(); it != file.end(); ++it) cfg[it.key()] = it.value();
    } catch (const std::filesystem::filesystem_error&) {
        // No settings folder can be had: no keys, the defaults. The lookups
        // then say what a missing key leaves undone.
    }
    return cfg;
}

void save_config(const Config& cfg) {
    fs::path target;
    try {
        target = config_path();
    } catch (const fs::filesystem_error&) {
        throw std::runtime_error("cannot create the settings folder");
    }
    // Bytes that are not valid UTF-8 are written as the replacement character; the default handler
    // would throw.
    const std::string text = cfg.dump(2, ' ', /*ensure_ascii=*/true, Config::error_handler_t::replace);
    // The keys are the owner's alone, whatever the old file allowed.
    if (auto error = common::replace_file(target, text, common::FileAccess::owner_only))
        throw std::runtime_error("cannot write " + target.string() + ": " + *error);
}

void reload_config() {
    // Built before locking, so readers are not held up by the file; those holding the old snapshot
    // keep it alive.
    auto fresh = make_snapshot();
    std::lock_guard lock(snapshot_mutex());
    snapshot_slot() = std::move(fresh);
}

std::shared_ptr<const SettingsSnapshot> current_settings() {
    std::lock_guard lock(snapshot_mutex());
    auto& slot = snapshot_slot();
    // Loading under the lock makes simultaneous first callers wait and share one snapshot.
    if (!slot) slot = make_snapshot();
    return slot;
}

std::string acoustid_key() { return current_settings()->acoustid_key; }
Headers discogs_headers() { return current_settings()->discogs_headers; }

Headers build_discogs_headers(const Config& cfg) {
    Headers headers{{"User-Agent", "Pellora/1.0"}};
    const std::string key = text_member(cfg, "discogs_key");
    const std::string secret = text_member(cfg, "discogs_secret");
    // Both parts must pass or no Authorization is sent. plausible_key admits no comma, space or
    // line break, so neither value can alter the header's structure.
    if (plausible_key(key) && plausible_key(secret)) headers["Authorization"] = "Discogs key=" + key + ", secret=" + secret;
    return headers;
}

Headers build_discogs_headers() { return build_discogs_headers(load_config()); }

const Headers& mb_headers() {
    static const Headers headers{{"User-Agent", "pellora/1.0 (personal project)"}};
    return headers;
}

std::string acoustid_url() { return env_or("PELLORA_ACOUSTID_URL", "https://api.acoustid.org") + "/v2/lookup"; }
std::string mb_url() { return env_or("PELLORA_MUSICBRAINZ_URL", "https://musicbrainz.org") + "/ws/2"; }
std::string caa_base() { return env_or("PELLORA_COVERART_URL", "https://coverartarchive.org"); }
std::string caa_url() { return caa_base() + "/release"; }
std::string caa_group_url() { return caa_base() + "/release-group"; }
std::string discogs_url() { return env_or("PELLORA_DISCOGS_URL", "https://api.discogs.com"); }
std::string dr_db_url() { return env_or("PELLORA_DR_DATABASE_URL", "https://dr.loudness-war.info"); }

void init() {
    static std::once_flag once;
    // Loads the settings unless a getter already has; if that throws, the flag stays unset and the
    // next init tries again.
    std::call_once(once, [] { current_settings(); });
}

}  // namespace lookup
