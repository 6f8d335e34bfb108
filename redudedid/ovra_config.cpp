/*
 * Keeps the meter's settings in an INI file and hands them out one at a time. A getter goes
 * through get_config_filed, which has get_config_file make the file if needed, parses it, looks
 * the key up and turns to default_ini when that yields nothing. A setter goes through
 * set_config_field, which parses the same way, fills in lacking defaults, changes one value and
 * writes everything back. Nothing parsed is kept between calls; the state shared by threads is the
 * set of warnings already given, guarded by a lock. Field names are lower-cased before a lookup,
 * section names are not.
 */
#include "redudedid/ovra_config.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/replace_file.h"
#include "common/text.h"
#include "redudedid/out_messages.h"

namespace fs = std::filesystem;

namespace redudedid {
namespace {

// An INI file as ordered sections of ordered (lower-cased key, value) pairs.
struct IniFile {
    // A section name may occur twice, since parse_ini adds an entry for each header line it meets.
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;

    // Compares exactly, so the caller passes `key` in lower case. With repeated sections the first
    // match wins. The pointer leads into `sections` and lasts only until entries are added; null
    // means the key is absent.
    std::string* find(const std::string& section, const std::string& key) {
        for (auto& [name, items] : sections)
            if (name == section)
                for (auto& [k, v] : items)
                    if (k == key) return &v;
        return nullptr;
    }
};

using common::text::lower_ascii;
using common::text::trim_ascii;

// Comment lines, lines before the first header and lines without a separator are left out of the
// result, so they are gone once a setter writes the file back. A '#' further along a line belongs
// to the value.
IniFile parse_ini(std::istream& in) {
    IniFile ini;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim_ascii(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        // "[database]" has 10 characters, so substr(1, 8) gives "database". The name is neither
        // trimmed nor lower-cased.
        if (t.front() == '[' && t.back() == ']') {
            ini.sections.push_back({t.substr(1, t.size() - 2), {}});
            continue;
        }
        if (ini.sections.empty()) continue;
        // The first '=' or ':' splits the line, and later ones stay in the value: "path = /a:b"
        // gives "path" and "/a:b".
        const auto eq = t.find_first_of("=:");
        if (eq == std::string::npos) continue;
        const std::string key = lower_ascii(trim_ascii(t.substr(0, eq)));
        const std::string value = trim_ascii(t.substr(eq + 1));
        auto& items = ini.sections.back().second;
        // A key repeated under one header keeps its first place but takes the last value.
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& kv) { return kv.first == key; });
        if (it != items.end()) it->second = value;
        else items.emplace_back(key, value);
    }
    return ini;
}

// A settings file larger than this is no settings file of ours: it is not
// read (a huge file would take memory and time for nothing).
constexpr std::uintmax_t kLargestSettingsFile = 1 << 20;

// Why the file cannot be used, or nothing when `ini` was read from it.
std::optional<std::string> read_ini(const std::string& path, IniFile& ini) {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    if (ec) return "cannot be read (" + ec.message() + ")";
    // A file of exactly 1048576 bytes is still read; the message gives the limit as 1024 KiB.
    if (size > kLargestSettingsFile)
        return "is larger than " + std::to_string(kLargestSettingsFile / 1024) + " KiB (" + std::to_string(size) +
               " bytes) and is not read";
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::string("cannot be read (") + std::strerror(errno) + ")";
    ini = parse_ini(in);
    return std::nullopt;
}

// Builds the whole text first and hands it over in one call. The "key = value" spacing is trimmed
// off again by parse_ini.
void write_ini(const std::string& path, const IniFile& ini) {
    std::ostringstream out;
    for (const auto& [name, items] : ini.sections) {
        out << '[' << name << "]\n";
        for (const auto& [k, v] : items) out << k << " = " << v << '\n';
        out << '\n';
    }
    // It names the user's folders: the owner's alone, as the folder is.
    if (auto error = common::replace_file(path, out.str(), common::FileAccess::owner_only_when_new))
        throw ConfigError("cannot write the settings file \"" + path + "\": " + *error);
}

// Serves as the first file's content, as the getters' fallback and as the source of keys a setter
// adds. Keys must be lower case here, or find would miss them. The database path follows the
// environment: with XDG_CONFIG_HOME=/data/cfg it is "/data/cfg/redudedid/ovra.db".
IniFile default_ini() {
    IniFile ini;
    ini.sections.push_back({"config_version", {{"number", "1"}}});
    ini.sections.push_back({"database",
                            {{"enabled", "False"},
                             {"path", get_config_directory() + "/ovra.db"},
                             {"collection_dir", "/"}}});
    return ini;
}

// Warnings already given in this run: each is given once.
std::mutex warned_lock;
// Callers hold warned_lock for as long as they use the returned set.
std::set<std::string>& warned() {
    static std::set<std::string> texts;
    return texts;
}

// The full text is the identity of a warning, so two different lacking fields each get their own
// line. The inner block releases the lock before printing, so other threads do not wait for the
// output.
void warn_once(const std::string& text) {
    {
        std::lock_guard guard(warned_lock);
        if (!warned().insert(text).second) return;
    }
    print_stderr("Warning: " + text);
}

std::string home_dir() { return common::home_folder().value_or("/").string(); }

}  // namespace

// A relative or empty XDG_CONFIG_HOME counts as unset. With `create` false this only computes the
// path and touches no folder.
std::string get_config_directory(bool create) {
    std::string base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg && *xdg && xdg[0] == '/') base = xdg;
    else base = home_dir() + "/.config";
    const std::string dir = base + "/redudedid";
    if (create) {
        std::error_code ec;  // a folder that cannot be made shows when the file is written
        common::create_private_dirs(dir, ec);
    }
    return dir;
}

// Returns the path even when the file could not be made, so callers must check for it themselves.
// An existing file is left as it is.
std::string get_config_file(bool create) {
    const std::string file = get_config_directory(create) + "/ovra.cfg";
    std::error_code ec;
    if (create && !fs::exists(file, ec)) {
        try {
            write_default_cfg(file);
        } catch (const ConfigError& e) {
            // A full or read-only home folder: the run goes on with the defaults.
            warn_once(std::string(e.what()) + "; the default settings are used");
        }
    }
    return file;
}

void reset_config_warnings() {
    std::lock_guard guard(warned_lock);
    warned().clear();
}

// Does not look whether the file exists; get_config_file does that before calling.
void write_default_cfg(const std::string& cfg_file) { write_ini(cfg_file, default_ini()); }

std::string get_config_filed(const std::string& section, const std::string& field) {
    const std::string file = get_config_file();
    const std::string key = lower_ascii(field);
    IniFile ini;
    std::error_code ec;
    // No file: it could not be made, which get_config_file has said.
    const bool missing = !fs::exists(file, ec);
    // `ini` stays empty when the file is missing, so the lookup below finds nothing and the
    // default is taken.
    const std::optional<std::string> unusable = missing ? std::nullopt : read_ini(file, ini);
    if (!unusable) {
        if (const std::string* v = ini.find(section, key)) return *v;
    }
    // Held in a named variable because `fallback` points into it until the return.
    IniFile defaults = default_ini();
    const std::string* fallback = defaults.find(section, key);
    // Tested before any warning, so that a key without a default throws instead of announcing a
    // default that does not exist.
    if (!fallback)
        throw ConfigError("the settings file \"" + file + "\" has no \"" + field + "\" in section [" + section + "]");
    if (unusable) {
        warn_once("the settings file \"" + file + "\" " + *unusable + "; the default settings are used");
    } else if (!missing) {
        warn_once("the settings file \"" + file + "\" has no \"" + field + "\" in section [" + section +
                  "]; the default \"" + *fallback + "\" is used");
    }
    return *fallback;
}

// A missing file starts from an empty `ini`, which the loop below fills with all defaults before
// the one value is set.
void set_config_field(const std::string& section, const std::string& field, const std::string& value) {
    const std::string file = get_config_file();
    IniFile ini;
    std::error_code ec;
    if (fs::exists(file, ec)) {
        // A file that cannot be read is not replaced: it may hold more than we know.
        if (auto unusable = read_ini(file, ini))
            throw ConfigError("the settings file \"" + file + "\" " + *unusable + "; nothing was changed");
    }
    // Keys a damaged file lost come back with their defaults.
    for (const auto& section_defaults : default_ini().sections) {
        const std::string& name = section_defaults.first;
        for (const auto& [k, v] : section_defaults.second)
            if (!ini.find(name, k)) {
                auto it = std::find_if(ini.sections.begin(), ini.sections.end(),
                                       [&](const auto& s) { return s.first == name; });
                // Inserting can move the vector's storage, so `it` is taken anew from insert.
                if (it == ini.sections.end()) it = ini.sections.insert(ini.sections.end(), {name, {}});
                it->second.emplace_back(k, v);
            }
    }
    // Changes the same entry that find gives the getters, so the new value is the one read back
    // even if a section is repeated.
    if (std::string* v = ini.find(section, lower_ascii(field))) {
        *v = value;
    } else {
        // Reached only for a field that has no default, since the loop above has added all the
        // others.
        auto it = std::find_if(ini.sections.begin(), ini.sections.end(),
                               [&](const auto& s) { return s.first == section; });
        if (it == ini.sections.end()) it = ini.sections.insert(ini.sections.end(), {section, {}});
        it->second.emplace_back(lower_ascii(field), value);
    }
    write_ini(file, ini);
}

// No trimming and no other words: "on", "y" and an empty value all count as false.
bool is_true_word(const std::string& value) {
    const std::string v = lower_ascii(value);
    return v == "yes" || v == "true" || v == "t" || v == "1" || v == "ok" || v == "yup";
}

std::string get_db_path() { return get_config_filed("database", "path"); }
std::string get_collection_dir() { return get_config_filed("database", "collection_dir"); }
bool db_is_enabled() { return is_true_word(get_config_filed("database", "enabled")); }

// Asks only about the path, not whether the database is enabled. A folder at that path, or a
// failed check, gives false.
bool database_exists() {
    std::error_code ec;
    return fs::is_regular_file(get_db_path(), ec);
}

void set_db_path(const std::string& path) { set_config_field("database", "path", path); }
void set_collection_dir(const std::string& path) { set_config_field("database", "collection_dir", path); }
// is_true_word ignores case, so "True" reads back as enabled.
void enable_db(bool flag) { set_config_field("database", "enabled", flag ? "True" : "False"); }

}  // namespace redudedid
