// The pipeline's process-wide configuration: the user's settings file with
// the web-service credentials, the request headers derived from it, the
// service addresses.
//
// The settings-derived values (the loaded map, the AcoustID key and the
// Discogs headers) are published together as one immutable snapshot, so a
// request made while the preferences are being saved sees either all old or
// all new values.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace lookup {

// Members keep the order in which they were read or inserted.
using Config = nlohmann::ordered_json;
using Headers = std::map<std::string, std::string>;

// What one reload publishes, as one unit.
struct SettingsSnapshot {
    Config config;             // the loaded map (the three keys plus any extra members)
    std::string acoustid_key;  // "acoustid_key", empty when absent or not a plausible key
    Headers discogs_headers;   // see build_discogs_headers
    bool acoustid_key_refused = false;  // the file holds a key that is not plausible
    // Why the file, or a key in it, was not used, in the user's words; empty
    // when everything was used (or there is no file).
    std::string problem;
};

// Settings files larger than this are not read.
inline constexpr std::uintmax_t kLargestConfigFile = 1 << 20;

// A key or secret as the services hand them out: 1 to 128 ASCII letters,
// digits, "-", "_" or ".". Anything else (blanks, line breaks, a whole file
// pasted in) is never sent.
bool plausible_key(std::string_view key);

// ~/.config/pellora (macOS: ~/Library/Application Support/Pellora), created
// with its parents when missing. Throws std::filesystem::filesystem_error
// when it cannot be created.
std::filesystem::path config_dir();
std::filesystem::path config_path();  // config_dir() / "config.json"

// "acoustid_key", "discogs_key", "discogs_secret" as empty texts, overlaid by
// every member of the settings file's JSON object. A missing or unreadable
// file, one larger than kLargestConfigFile, or one that does not hold a JSON
// object gives the defaults; `problem` (when given) then says why in Spanish
// for a file that is there but was not used.
Config load_config(std::string* problem = nullptr);

// Writes the whole map, members in order, two blanks per level, non-ASCII
// escaped, readable and writable by the owner only (0600); replaces the old
// file. Throws std::runtime_error on failure (the message names the file,
// never a value).
void save_config(const Config& cfg);

// Loads the settings again and publishes a new snapshot.
void reload_config();

// The current snapshot (loaded on first use). Cheap; never null.
std::shared_ptr<const SettingsSnapshot> current_settings();
std::string acoustid_key();      // current_settings()->acoustid_key
Headers discogs_headers();       // current_settings()->discogs_headers

// With plausible "discogs_key" and "discogs_secret": "Authorization" =
// "Discogs key={key}, secret={secret}" and "User-Agent" = "Pellora/1.0";
// otherwise only the User-Agent.
Headers build_discogs_headers(const Config& cfg);
Headers build_discogs_headers();  // from a fresh load_config()

// Fixed headers of every MusicBrainz request.
const Headers& mb_headers();

// Service addresses. Each base (scheme and host, no trailing slash) comes
// from an environment variable when set and non-empty, read at every call:
//   PELLORA_ACOUSTID_URL     default https://api.acoustid.org
//   PELLORA_MUSICBRAINZ_URL  default https://musicbrainz.org
//   PELLORA_COVERART_URL     default https://coverartarchive.org
//   PELLORA_DISCOGS_URL      default https://api.discogs.com
//   PELLORA_DR_DATABASE_URL  default https://dr.loudness-war.info
std::string acoustid_url();  // base + "/v2/lookup"
std::string mb_url();        // base + "/ws/2"
std::string caa_base();      // base alone
std::string caa_url();       // base + "/release"
std::string caa_group_url(); // base + "/release-group"
std::string discogs_url();   // base
std::string dr_db_url();     // base

// Start-up of the pipeline: loads the settings. Idempotent; call it before
// starting threads. The accessors above also load them on first use.
void init();

}  // namespace lookup
