#include "lookup/services/settings.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "lookup/services/json_read.h"
#include "common/paths.h"

namespace lookup {
namespace fs = std::filesystem;

namespace {

fs::path home_dir() { return common::home_folder().value_or(fs::temp_directory_path()); }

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

std::shared_ptr<const SettingsSnapshot>& snapshot_slot() {
    static std::shared_ptr<const SettingsSnapshot> slot;
    return slot;
}

std::shared_ptr<const SettingsSnapshot> make_snapshot() {
    auto snap = std::make_shared<SettingsSnapshot>();
    snap->config = load_config();
    const auto& key = snap->config["acoustid_key"];
    snap->acoustid_key = key.is_string() ? key.get<std::string>() : std::string();
    snap->discogs_headers = build_discogs_headers(snap->config);
    return snap;
}

std::string text_member(const Config& cfg, const char* name) {
    auto it = cfg.find(name);
    return (it != cfg.end() && it->is_string()) ? it->get<std::string>() : std::string();
}

}  // namespace

fs::path config_dir() {
#ifdef __APPLE__
    fs::path dir = home_dir() / "Library" / "Application Support" / "Pellora";
#else
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    fs::path base = (xdg && *xdg && xdg[0] == '/') ? fs::path(xdg) : home_dir() / ".config";
    fs::path dir = base / "pellora";
#endif
    // The folder holds the API keys: the owner's alone (0700), whatever the umask.
    std::error_code ec;
    if (!common::create_private_dirs(dir, ec)) throw fs::filesystem_error("cannot create the settings folder", dir, ec);
    return dir;
}

fs::path config_path() { return config_dir() / "config.json"; }

Config load_config() {
    Config cfg = {{"acoustid_key", ""}, {"discogs_key", ""}, {"discogs_secret", ""}};
    try {
        std::ifstream in(config_path(), std::ios::binary);
        if (!in) return cfg;
        std::stringstream buffer;
        buffer << in.rdbuf();
        Config file = jsonread::parse<Config>(buffer.str());
        if (!file.is_object()) return cfg;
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
    const std::string text = cfg.dump(2, ' ', /*ensure_ascii=*/true, Config::error_handler_t::replace);
    fs::path temp = target;
    temp += ".tmp";
    ::unlink(temp.c_str());
    int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(errno));
    ::fchmod(fd, 0600);
    size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = false;
            break;
        }
        done += static_cast<size_t>(n);
    }
    if (::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temp.c_str());
        throw std::runtime_error("cannot write " + target.string() + ": " + std::strerror(err));
    }
}

void reload_config() {
    auto fresh = make_snapshot();
    std::lock_guard lock(snapshot_mutex());
    snapshot_slot() = std::move(fresh);
}

std::shared_ptr<const SettingsSnapshot> current_settings() {
    std::lock_guard lock(snapshot_mutex());
    auto& slot = snapshot_slot();
    if (!slot) slot = make_snapshot();
    return slot;
}

std::string acoustid_key() { return current_settings()->acoustid_key; }
Headers discogs_headers() { return current_settings()->discogs_headers; }

Headers build_discogs_headers(const Config& cfg) {
    Headers headers{{"User-Agent", "Pellora/1.0"}};
    const std::string key = text_member(cfg, "discogs_key");
    const std::string secret = text_member(cfg, "discogs_secret");
    if (!key.empty() && !secret.empty()) headers["Authorization"] = "Discogs key=" + key + ", secret=" + secret;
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
    std::call_once(once, [] { current_settings(); });
}

}  // namespace lookup
