// `lookup FILE` prints the main fields of one file; `lookup --json FILE`
// adds the whole record as one JSON object on the last line. The file is
// the first argument whatever it looks like (a name may begin with "-");
// arguments after it are ignored.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>

#include "lookup/lookup.h"
#include "lookup/provenance_text.h"
#include "lookup/settings.h"
#include "redudedid/interrupt_cleanup.h"

namespace {

// Code points of a UTF-8 text (labels such as "Título:" are padded by them).
size_t width_of(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

void print_line(const std::string& label, const std::string& value, size_t width) {
    std::string padded = label;
    for (size_t w = width_of(label); w < width; ++w) padded += ' ';
    std::cout << "  " << padded << value << '\n';
}

std::string shown(const std::optional<std::string>& v) { return v && !v->empty() ? *v : "-"; }
std::string shown(const std::optional<long long>& v) { return v ? std::to_string(*v) : "-"; }

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C or a kill leaves no temporary files and no child programs behind.
    redudedid::cleanup::install_signal_handlers();
    int first = 1;
    bool as_json = false;
    if (argc > 2 && std::string_view(argv[1]) == "--json") {
        as_json = true;
        first = 2;
    }
    if (argc <= first) {
        const std::string self = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "lookup";
        std::cerr << "Uso: " << self << " archivo.flac\n";
        return 1;
    }
    const std::string path = argv[first];
    lookup::init();
    std::cout << "Procesando: " << path << "\n  → fingerprint..." << std::endl;
    const lookup::LookupResult r = lookup::lookup(path);
    // What could not be done goes to standard error, so the fields below
    // keep their shape.
    for (const auto& note : r.notes) std::cerr << "Aviso: " << note << '\n';

    std::cout << '\n';
    print_line("Título:", shown(r.title), 12);
    print_line("Artista:", shown(r.artist), 12);
    print_line("Álbum:", shown(r.album), 12);
    print_line("Año:", shown(r.year), 12);
    print_line("MBID:", shown(r.mbid), 12);
    print_line("Release:", shown(r.release_id), 12);
    print_line("Carátula:", r.cover && !r.cover->empty() ? "sí (" + std::to_string(r.cover->size()) + " bytes)" : "no",
               15);
    print_line("Sello:", shown(r.label), 15);
    print_line("País:", shown(r.country), 15);
    print_line("Soporte:", shown(r.media), 15);
    print_line("Sample rate:", r.sample_rate ? lookup::sample_rate_text(*r.sample_rate) : "-", 15);
    print_line("Bit depth:", shown(r.bit_depth), 15);
    print_line("Canales:", shown(r.channels), 15);
    print_line("DR:", shown(r.dr), 15);
    print_line("Procedencia:", r.provenance ? lookup::provenance_line(*r.provenance) : "-", 15);
    if (as_json) {
        // Tags may hold bytes that are not UTF-8; they are replaced, not fatal.
        std::cout << lookup::to_json(r).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    std::cout.flush();
    return 0;
}
