/*
 * Turns the arguments into a Parsed: either filled options with no exit status, or a status with
 * the text to print. CLI11 writes straight into the options and checks single values; the rules
 * between options come after it, and the first one broken decides the message. Help and version
 * end with status 0, a refusal with 2. Nothing is printed here.
 */
#include "collection/cli/scan_options.h"

#include <CLI/CLI.hpp>

#include "pellora_version.h"

namespace collection::cli {

Parsed parse_options(int argc, char** argv) {
    Parsed p;
    Options& o = p.options;
    CLI::App app("Mide una colección de música entera en un índice y señala los álbumes que merecen atención: "
                 "falso hi-res, origen con pérdida, masters comprimidos, ediciones mejores conocidas.",
                 "pellora-scan");
    app.set_help_flag("-h,--help", "Muestra esta ayuda y termina");
    bool version = false;
    app.add_flag("-V,--version", version, "Muestra la versión y termina");
    app.add_option("FOLDER", o.folders, "Carpetas que explorar");
    app.add_flag("--json", o.json, "Salida en JSON Lines: un objeto por álbum");
    app.add_option("--csv", o.csv, "Escribe una fila por pista en FILE (CSV)")->type_name("FILE");
    app.add_option("--html", o.html, "Escribe una página de triaje en FILE (HTML)")->type_name("FILE");
    app.add_flag("--list", o.list, "Lista desde el índice sin explorar");
    app.add_option("--only", o.only, "Con --list: solo suspicious, better-pressing o errors")
        ->check(CLI::IsMember({"suspicious", "better-pressing", "errors"}));
    app.add_flag("--offline", o.offline, "Sin servicios web");
    // The range applies only to a value given on the command line: `-j 0` is refused, while
    // leaving the option out keeps the default 0, which the scan takes as the number of cores.
    app.add_option("-j,--jobs", o.jobs, "Archivos medidos a la vez (por defecto, los núcleos)")
        ->check(CLI::Range(1, 256));
    app.add_flag("--rescan", o.rescan, "Mide de nuevo todos los archivos");
    app.add_flag("--refresh-online", o.refresh_online, "Pregunta de nuevo a los servicios web");
    app.add_option("--index", o.index, "Archivo del índice")->type_name("FILE");
    app.add_option("--review", o.review, "Marca como revisado el álbum de FOLDER")->type_name("FOLDER");
    app.add_option("--note", o.note, "Con --review: la nota de la revisión")->type_name("TEXT");
    app.add_option("--unreview", o.unreview, "Quita la marca de revisado del álbum de FOLDER")->type_name("FOLDER");
    // CallForHelp derives from ParseError, so it has to be caught first; the other way round,
    // --help would end with status 2.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        p.exit_status = 0;
        p.text = app.help();
        return p;
    } catch (const CLI::ParseError& e) {
        p.exit_status = 2;
        p.text = std::string("pellora-scan: ") + e.what() + "\nPruebe «pellora-scan --help».\n";
        return p;
    }
    // Answered before the rules between options, so --version works without a folder.
    if (version) {
        p.exit_status = 0;
        p.text = std::string("pellora-scan ") + PELLORA_VERSION + "\n";
        return p;
    }
    // Fills `p` through the reference and returns a copy of it, so that each rule below fits in
    // one return.
    auto refuse = [&](const std::string& why) {
        p.exit_status = 2;
        p.text = "pellora-scan: " + why + "\nPruebe «pellora-scan --help».\n";
        return p;
    };
    const bool reviewing = o.review || o.unreview;
    if (o.note && !o.review) return refuse("--note solo vale con --review");
    if (o.only && !o.list) return refuse("--only solo vale con --list");
    if (o.review && o.unreview) return refuse("--review y --unreview no van juntos");
    // A second bare argument lands in `folders`: `--review A B` reviews A, finds B there and is
    // refused.
    if (reviewing && (o.list || !o.folders.empty())) return refuse("--review no explora ni lista: no admite carpetas ni --list");
    if (o.list && !o.folders.empty()) return refuse("--list no explora: no admite carpetas");
    // Scanning is what remains when neither listing nor reviewing was asked for, and it needs a
    // folder: `--json` alone ends here.
    if (!o.list && !reviewing && o.folders.empty()) return refuse("falta al menos una carpeta que explorar");
    return p;
}

}  // namespace collection::cli
