// The meter's settings file ovra.cfg (INI text) under the XDG settings folder.
//
// The file is read afresh by every getter and rewritten whole by every setter;
// the first use creates folder and file with the defaults.
#pragma once

#include <stdexcept>
#include <string>

namespace redudedid {

// A section or key is missing from the settings file; ends the meter's run.
class ConfigError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// $XDG_CONFIG_HOME (when absolute) or ~/.config, then "redudedid".
std::string get_config_directory(bool create = true);
std::string get_config_file(bool create = true);
void write_default_cfg(const std::string& cfg_file);

// Throws ConfigError when the section or key is missing.
std::string get_config_filed(const std::string& section, const std::string& field);
void set_config_field(const std::string& section, const std::string& field, const std::string& value);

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
