#include "redudedid/ovra_config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "common/text.h"

namespace fs = std::filesystem;

namespace redudedid {
namespace {

// An INI file as ordered sections of ordered (lower-cased key, value) pairs.
struct IniFile {
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> sections;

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

IniFile parse_ini(std::istream& in) {
    IniFile ini;
    std::string line;
    while (std::getline(in, line)) {
        const std::string t = trim_ascii(line);
        if (t.empty() || t[0] == '#' || t[0] == ';') continue;
        if (t.front() == '[' && t.back() == ']') {
            ini.sections.push_back({t.substr(1, t.size() - 2), {}});
            continue;
        }
        if (ini.sections.empty()) continue;
        const auto eq = t.find_first_of("=:");
        if (eq == std::string::npos) continue;
        const std::string key = lower_ascii(trim_ascii(t.substr(0, eq)));
        const std::string value = trim_ascii(t.substr(eq + 1));
        auto& items = ini.sections.back().second;
        auto it = std::find_if(items.begin(), items.end(), [&](const auto& kv) { return kv.first == key; });
        if (it != items.end()) it->second = value;
        else items.emplace_back(key, value);
    }
    return ini;
}

IniFile read_ini(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw ConfigError("cannot read the settings file \"" + path + "\"");
    return parse_ini(in);
}

void write_ini(const std::string& path, const IniFile& ini) {
    std::ostringstream out;
    for (const auto& [name, items] : ini.sections) {
        out << '[' << name << "]\n";
        for (const auto& [k, v] : items) out << k << " = " << v << '\n';
        out << '\n';
    }
    // A temporary file beside it, then a rename: an interrupted write never
    // leaves the settings file half-written.
    std::string tmp = path + ".XXXXXX";
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) throw ConfigError("cannot write the settings file \"" + path + "\": " + std::strerror(errno));
    struct stat st {};
    ::fchmod(fd, ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
    const std::string text = out.str();
    bool ok = true;
    for (std::size_t done = 0; ok && done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n > 0) done += static_cast<std::size_t>(n);
        else ok = n < 0 && errno == EINTR;
    }
    int err = ok ? 0 : errno;
    if (ok && ::fsync(fd) != 0) {
        ok = false;
        err = errno;
    }
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        throw ConfigError("cannot write the settings file \"" + path + "\": " + std::strerror(err));
    }
}

std::string home_dir() { return common::home_folder().value_or("/").string(); }

}  // namespace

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

std::string get_config_file(bool create) {
    const std::string file = get_config_directory(create) + "/ovra.cfg";
    std::error_code ec;
    if (create && !fs::exists(file, ec)) write_default_cfg(file);
    return file;
}

void write_default_cfg(const std::string& cfg_file) {
    IniFile ini;
    ini.sections.push_back({"config_version", {{"number", "1"}}});
    ini.sections.push_back({"database",
                            {{"enabled", "False"},
                             {"path", get_config_directory() + "/ovra.db"},
                             {"collection_dir", "/"}}});
    write_ini(cfg_file, ini);
}

std::string get_config_filed(const std::string& section, const std::string& field) {
    const std::string file = get_config_file();
    IniFile ini = read_ini(file);
    if (const std::string* v = ini.find(section, lower_ascii(field))) return *v;
    throw ConfigError("the settings file \"" + file + "\" has no \"" + field + "\" in section [" + section + "]");
}

void set_config_field(const std::string& section, const std::string& field, const std::string& value) {
    const std::string file = get_config_file();
    IniFile ini = read_ini(file);
    if (std::string* v = ini.find(section, lower_ascii(field))) {
        *v = value;
    } else {
        auto it = std::find_if(ini.sections.begin(), ini.sections.end(),
                               [&](const auto& s) { return s.first == section; });
        if (it == ini.sections.end()) it = ini.sections.insert(ini.sections.end(), {section, {}});
        it->second.emplace_back(lower_ascii(field), value);
    }
    write_ini(file, ini);
}

bool is_true_word(const std::string& value) {
    const std::string v = lower_ascii(value);
    return v == "yes" || v == "true" || v == "t" || v == "1" || v == "ok" || v == "yup";
}

std::string get_db_path() { return get_config_filed("database", "path"); }
std::string get_collection_dir() { return get_config_filed("database", "collection_dir"); }
bool db_is_enabled() { return is_true_word(get_config_filed("database", "enabled")); }

bool database_exists() {
    std::error_code ec;
    return fs::is_regular_file(get_db_path(), ec);
}

void set_db_path(const std::string& path) { set_config_field("database", "path", path); }
void set_collection_dir(const std::string& path) { set_config_field("database", "collection_dir", path); }
void enable_db(bool flag) { set_config_field("database", "enabled", flag ? "True" : "False"); }

}  // namespace redudedid
