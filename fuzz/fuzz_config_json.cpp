// The window program's config.json: loading with its defaults, the Discogs
// headers built from it, the published snapshot, and a save that must load
// back as a JSON object.
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "fuzz/fuzz_support.h"
#include "lookup/services/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        ::setenv("XDG_CONFIG_HOME", fuzzsupport::scratch_dir().c_str(), 1);
        std::filesystem::create_directories(fuzzsupport::scratch_dir() + "/pellora");
        return true;
    }();
    (void)ready;
    fuzzsupport::write_file("pellora/config.json", data, size);
    const lookup::Config cfg = lookup::load_config();
    if (!cfg.is_object()) __builtin_trap();
    (void)lookup::build_discogs_headers(cfg);
    lookup::reload_config();
    (void)lookup::acoustid_key();
    (void)lookup::discogs_headers();
    lookup::save_config(cfg);
    if (!lookup::load_config().is_object()) __builtin_trap();  // what we wrote reads back
    return 0;
}
