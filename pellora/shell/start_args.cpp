/*
 * Turns the command line into StartArgs, supplies the help and version texts, and decides from the
 * platform name and the display variables whether a window can be shown. The functions share no
 * state: what chosen_platform returns is in the form that display_available takes as its first
 * argument. Parsing rejects nothing, because a word that is no known option counts as a file name.
 */
#include "pellora/shell/start_args.h"

#include <string_view>

#include "pellora_version.h"

namespace pellora {

StartArgs parse_start_args(const std::vector<std::string>& args) {
    StartArgs out;
    // Pairs an option with a pointer to the string member it fills, so one loop serves them all; a
    // new string option needs only a row in the table.
    struct Hidden {
        std::string_view name;
        std::string StartArgs::*field;
    };
    const Hidden hidden[] = {{"--screenshot", &StartArgs::screenshot},
                             {"--screenshot-size", &StartArgs::size},
                             {"--screenshot-folder", &StartArgs::folder},
                             {"--screenshot-tab", &StartArgs::tab},
                             {"--screenshot-collection", &StartArgs::collection}};
    bool options_ended = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool taken = false;
        if (!options_ended) {
            if (arg == "--") {
                options_ended = true;
                continue;
            }
            if (arg == "--help" || arg == "-h") {
                out.help = true;
                continue;
            }
            if (arg == "--version") {
                out.version = true;
                continue;
            }
            for (const Hidden& h : hidden) {
                // The two-word form takes the next word whatever it looks like, and ++i keeps that
                // word from being read again as the file. As the last word, with no value, the
                // option falls through and counts as a file. The other form needs "=" right after
                // the name: in "--screenshot-size=800x600" the character at index 12 is "-", so
                // "--screenshot" does not match, and the next row yields "800x600".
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

std::string version_text() { return std::string("pellora ") + PELLORA_VERSION; }

std::string help_text() {
    return "Uso: pellora [ARCHIVO]\n"
           "\n"
           "Muestra el informe completo de un archivo FLAC o DSF: etiquetas y portada,\n"
           "edición identificada, rango dinámico, sonoridad, forma de onda, espectrograma\n"
           "e interpretación técnica. Sin ARCHIVO se abre la ventana vacía; arrastra un\n"
           "archivo sobre ella o usa Archivo → Abrir archivo….\n"
           "\n"
           "Opciones:\n"
           "  -h, --help     muestra esta ayuda y termina\n"
           "      --version  muestra la versión y termina\n"
           "      --         lo que sigue es el archivo, aunque empiece por \"-\"\n"
           "\n"
           "Necesita una pantalla (DISPLAY o WAYLAND_DISPLAY); sin ella, QT_QPA_PLATFORM=offscreen\n"
           "la dibuja fuera de pantalla.\n";
}

bool display_available(const std::string& platform, const std::string& display, const std::string& wayland_display) {
    // Only the name before the first ':' names the plug-in ("offscreen:size=...").
    const std::string name = platform.substr(0, platform.find(':'));
    // Whole names are compared, so any other text, an empty one included, goes on to the test of
    // the display variables.
    for (std::string_view off_screen : {"offscreen", "minimal", "minimalegl", "vnc", "linuxfb", "eglfs", "vkkhrdisplay"})
        if (name == off_screen) return true;
    return !display.empty() || !wayland_display.empty();
}

// The first platform argument wins over the environment. "-platform=vnc" gives "vnc", and
// "-platform=" gives an empty name rather than the environment's. A bare "-platform" in last place
// has no value and is passed over.
std::string chosen_platform(const std::vector<std::string>& raw_args, const std::string& env_platform) {
    for (size_t i = 0; i < raw_args.size(); ++i) {
        const std::string& arg = raw_args[i];
        if (arg == "--") break;
        if ((arg == "-platform" || arg == "--platform") && i + 1 < raw_args.size()) return raw_args[i + 1];
        for (std::string_view prefix : {"-platform=", "--platform="})
            if (arg.rfind(prefix, 0) == 0) return arg.substr(prefix.size());
    }
    return env_platform;
}

}  // namespace pellora
