/*
 * Reads the arguments in one pass from left to right: known options fill string fields, "--" turns
 * option matching off, and the first word left over becomes the file.
 */
#include "pellora/start_args.h"

#include <string_view>

namespace pellora {

StartArgs parse_start_args(const std::vector<std::string>& args) {
    StartArgs out;
    struct Hidden {
        std::string_view name;
        std::string StartArgs::*field;
    };
    const Hidden hidden[] = {{"--screenshot", &StartArgs::screenshot},
                             {"--screenshot-size", &StartArgs::size},
                             {"--screenshot-folder", &StartArgs::folder}};
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool taken = false;
        if (!options_ended) {
            if (arg == "--") {
                options_ended = true;
                continue;
            }
            for (const Hidden& h : hidden) {
                // For "--screenshot out.png a.flac" the index moves on to "out.png", so "a.flac"
                // becomes the file. An option without a value in last place is treated as a file
                // name, as is an unknown option.
                if (arg == h.name && i + 1 < args.size()) {
                    out.*h.field = args[++i];
                    taken = true;
                } else if (arg.size() > h.name.size() && arg.compare(0, h.name.size(), h.name) == 0 &&
                           arg[h.name.size()] == '=') {
                    out.*h.field = arg.substr(h.name.size() + 1);
                    taken = true;
                }
                if (taken) break;
            }
        }
        if (taken) continue;
        if (!out.file) out.file = arg;  // only the first one counts
    }
    return out;
}

}  // namespace pellora
