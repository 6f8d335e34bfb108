// The meter's settings file ovra.cfg (INI text) under the XDG settings folder.
//
// The file is read afresh by every getter and rewritten whole by every setter;
// the first use creates folder and file with the defaults. A file that cannot
// be used (unreadable, larger than 1 MiB, lacking a key) and a default file
// that cannot be written do not stop a run: the getters fall back to the
// default values, with a warning on standard error naming the file (each
// warning once per run).
#pragma once

#include <stdexcept>
#include <string>

namespace redudedid {

// A settings file that cannot be written, or one that a setter cannot read;
// ends the meter's run.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME (when absolute) or ~/.config, then "redudedid".
std::string get_config_directory(bool create = true);
std::string get_config_file(bool create = true);
void write_default_cfg(const std::string& cfg_file);

// The value; the default value (with a warning) when the file cannot be read
// or lacks the key. Throws ConfigError for a key that has no default.
std::string get_config_filed(const std::string& section, const std::string& field);
// Rewrites the file with the value set; keys the file lacks are written with
// their defaults. Throws ConfigError when the file exists but cannot be
// read, or cannot be written.
void set_config_field(const std::string& section, const std::string& field, const std::string& value);
// Forgets which warnings were given: a new run of the meter gives them again.
void reset_config_warnings();

std::string get_db_path();
std::string get_collection_dir();
bool db_is_enabled();
bool database_exists();
void set_db_path(const std::string& path);
void set_collection_dir(const std::string& path);
void enable_db(bool flag = true);

// "yes", "true", "t", "1", "ok", "yup" in any case.
bool is_true_word(const std::string& value);

}  // namespace redudedid
