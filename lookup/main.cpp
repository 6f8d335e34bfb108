// `lookup [--json] [--alternatives] FILE` prints the main fields of one file
// (installed as `pellora-lookup`); `lookup --version` prints the version.
//
// Options come only before the file (see command_line.h and `lookup --help`):
//   --json          only the whole record, as one JSON object on one line
//   --alternatives  also resolves every alternative release and prints it
//                   after the main record (JSON: an "alternatives" list)
//
// What the lookup could not do (its notes) follows the fields under
// "Avisos:" (JSON: "notes"). Exit statuses: those of command_line.h.
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <vector>

#include "lookup/command_line.h"
#include "lookup/pipeline/lookup.h"
#include "lookup/provenance/provenance_text.h"
#include "lookup/pipeline/resolve_release.h"
#include "lookup/services/settings.h"
#include "common/interrupt_cleanup.h"
#include "common/terminal_text.h"
#include "pellora_version.h"

namespace {

// Code points of a UTF-8 text (labels such as "Título:" are padded by them).
size_t width_of(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Values come from tags, file names and web services: their control
// characters are shown as escapes, so none can drive the terminal or forge
// a line. (The JSON output escapes them as JSON does.)
std::string safe(const std::string& text) { return common::terminal_text(text); }

void print_line(const std::string& label, const std::string& value, size_t width) {
    std::string padded = label;
    for (size_t w = width_of(label); w < width; ++w) padded += ' ';
    std::cout << "  " << padded << safe(value) << '\n';
}

std::string shown(const std::optional<std::string>& v) { return v && !v->empty() ? *v : "-"; }
std::string shown(const std::optional<long long>& v) { return v ? std::to_string(*v) : "-"; }
std::string shown_cover(const std::optional<lookup::Bytes>& cover) {
    return cover && !cover->empty() ? "sí (" + std::to_string(cover->size()) + " bytes)" : "no";
}

void print_record(const lookup::LookupResult& r) {
    std::cout << '\n';
    print_line("Título:", shown(r.title), 12);
    print_line("Artista:", shown(r.artist), 12);
    print_line("Álbum:", shown(r.album), 12);
    print_line("Año:", shown(r.year), 12);
    print_line("MBID:", shown(r.mbid), 12);
    print_line("Release:", shown(r.release_id), 12);
    print_line("Carátula:", shown_cover(r.cover), 15);
    print_line("Sello:", shown(r.label), 15);
    print_line("País:", shown(r.country), 15);
    print_line("Soporte:", shown(r.media), 15);
    print_line("Sample rate:", r.sample_rate ? lookup::sample_rate_text(*r.sample_rate) : "-", 15);
    print_line("Bit depth:", shown(r.bit_depth), 15);
    print_line("Canales:", shown(r.channels), 15);
    print_line("DR:", shown(r.dr), 15);
    print_line("Procedencia:", r.provenance ? lookup::provenance_line(*r.provenance) : "-", 15);
    print_line("Catálogo:", shown(r.catno), 15);
    print_line("Confianza:", std::to_string(r.confidence) + "%", 15);
}

void print_notes(const std::vector<std::string>& notes) {
    if (notes.empty()) return;
    std::cout << "\nAvisos:\n";
    for (const auto& note : notes) std::cout << "  - " << safe(note) << '\n';
}

void print_alternative(const lookup::AlternativeRelease& a, size_t index, size_t count) {
    std::cout << "\nAlternativa " << index << "/" << count << ": " << safe(a.release_id) << '\n';
    print_line("Álbum:", shown(a.album), 15);
    print_line("Año:", shown(a.year), 15);
    print_line("Sello:", shown(a.label), 15);
    print_line("País:", shown(a.country), 15);
    print_line("Soporte:", shown(a.media), 15);
    print_line("Catálogo:", shown(a.catno), 15);
    print_line("Carátula:", shown_cover(a.cover), 15);
    print_line("Confianza:", std::to_string(a.confidence) + "%", 15);
}

}  // namespace

int main(int argc, char** argv) {
    // Ctrl-C or a kill leaves no temporary files and no child programs behind.
    common::cleanup::install_signal_handlers();
    const std::string self = argc > 0 ? std::filesystem::path(argv[0]).filename().string() : "lookup";
    const lookup::cli::CommandLine line = lookup::cli::parse(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    using Action = lookup::cli::CommandLine::Action;
    switch (line.action) {
        case Action::help:
            std::cout << lookup::cli::help_text(self);
            return lookup::cli::kDone;
        case Action::version:
            std::cout << self << ' ' << PELLORA_VERSION << '\n';
            return lookup::cli::kDone;
        case Action::refuse:
            std::cerr << self << ": " << line.error << " (" << lookup::cli::usage_line(self) << "; " << self
                      << " --help lo explica)\n";
            return lookup::cli::kBadOption;
        case Action::look_up:
            break;
    }
    if (line.path.empty()) {
        std::cerr << lookup::cli::usage_line(self) << '\n';
        return lookup::cli::kNoFile;
    }
    for (const auto& extra : line.ignored) std::cerr << lookup::cli::ignored_warning(extra) << '\n';
    const bool as_json = line.json;
    const bool alternatives = line.alternatives;
    const std::string& path = line.path;
    if (const auto why = lookup::unreadable_reason(path)) {
        std::cerr << "Error: " << *why << ": " << safe(path) << '\n';
        return lookup::cli::kNoFile;
    }
    lookup::init();
    if (const std::string& problem = lookup::current_settings()->problem; !problem.empty())
        std::cerr << "Aviso: " << safe(problem) << '\n';
    if (!as_json) std::cout << "Procesando: " << safe(path) << "\n  → fingerprint..." << std::endl;
    const lookup::LookupResult r = lookup::lookup(path);
    if (!as_json) {
        print_record(r);
        print_notes(r.notes);
    }

    std::vector<lookup::AlternativeRelease> resolved;
    if (alternatives) {
        for (const auto& id : r.alt_release_ids) {
            resolved.push_back(lookup::resolve_release(id, path, std::nullopt, r.cover.value_or(lookup::Bytes())));
            if (!as_json) print_alternative(resolved.back(), resolved.size(), r.alt_release_ids.size());
        }
    }
    if (as_json) {
        auto j = lookup::to_json(r);
        if (alternatives) {
            auto list = nlohmann::ordered_json::array();
            for (const auto& a : resolved) list.push_back(lookup::to_json(a));
            j["alternatives"] = std::move(list);
        }
        // Tags may hold bytes that are not UTF-8; they are replaced, not fatal.
        std::cout << j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
    }
    std::cout.flush();
    return r.file_error ? lookup::cli::kNoFile : lookup::cli::kDone;
}
