// The meter's INI settings file: every getter over the damaged file, then a
// setter (which reads, changes one key and rewrites) and the getter again.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "redudedid/ovra_config.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        ::setenv("XDG_CONFIG_HOME", fuzzsupport::scratch_dir().c_str(), 1);
        std::filesystem::create_directories(fuzzsupport::scratch_dir() + "/redudedid");
        return true;
    }();
    (void)ready;
    fuzzsupport::write_file("redudedid/ovra.cfg", data, size);
    try {
        (void)redudedid::get_config_filed("config_version", "number");
    } catch (const redudedid::ConfigError&) {
    }
    try {
        (void)redudedid::db_is_enabled();
        (void)redudedid::get_db_path();
        (void)redudedid::get_collection_dir();
    } catch (const redudedid::ConfigError&) {
    }
    redudedid::set_collection_dir("/music");
    if (redudedid::get_collection_dir() != "/music") __builtin_trap();  // a set value reads back
    return 0;
}
