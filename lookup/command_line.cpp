/*
 * Turns the argument list into a CommandLine in one left-to-right pass, and builds the Spanish
 * texts that go with it. The loop in parse either returns early with the action help, version or
 * refuse, or stops with its index where the file should be; that argument becomes the path and the
 * later ones are kept as ignored. Nothing here prints or opens the file, so the caller has to act
 * on the result. Texts that quote an argument pass it through terminal_text first.
 */
#include "lookup/command_line.h"

#include "common/terminal_text.h"

namespace lookup::cli {

CommandLine parse(const std::vector<std::string>& args) {
    CommandLine line;
    size_t i = 0;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--json") {
            line.json = true;
        } else if (arg == "--alternatives") {
            line.alternatives = true;
        } else if (arg == "-h" || arg == "--help") {
            // Help and version win over everything else on the line.
            line.action = CommandLine::Action::help;
            return line;
        } else if (arg == "--version") {
            line.action = CommandLine::Action::version;
            return line;
        } else if (arg == "--") {
            // break skips the loop's own increment, so "--" is stepped over here: in `--json --
            // -a.flac` the index goes from 1 to 2 and the path is "-a.flac".
            ++i;
            break;
        } else if (arg.size() > 1 && arg[0] == '-') {
            line.action = CommandLine::Action::refuse;
            line.error = "opción desconocida «" + common::terminal_text(arg) + "»";
            return line;
        } else {
            break;
        }
    }
    // With nothing left (no arguments, or "--" as the last one) the action is still look_up, so
    // callers must test for an empty path themselves.
    if (i < args.size()) {
        line.path = args[i];
        // Options after the file are not applied: `a.flac --json` leaves json false and puts
        // "--json" in this list.
        line.ignored.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
    }
    return line;
}

std::string usage_line(const std::string& program) {
    return "Uso: " + program + " [--json] [--alternatives] archivo.flac";
}

std::string help_text(const std::string& program) {
    return usage_line(program) +
           "\n"
           "\n"
           "Examina un archivo de audio (FLAC, DSF, DFF y otros) como la ventana de Pellora:\n"
           "etiquetas, datos del flujo, edición identificada, DR, sonoridad, procedencia y\n"
           "otras ediciones documentadas, y escribe sus campos principales.\n"
           "\n"
           "Opciones (van antes del archivo):\n"
           "  --json          solo el registro completo, como un objeto JSON en una línea\n"
           "  --alternatives  resuelve también cada edición alternativa y la escribe después\n"
           "  -h, --help      muestra esta ayuda y termina\n"
           "  --version       muestra la versión y termina\n"
           "  --              fin de las opciones: lo que sigue es el archivo, aunque empiece por \"-\"\n"
           "\n"
           "Lo que la consulta no pudo hacer se escribe después de los campos, bajo \"Avisos:\"\n"
           "(con --json, en la lista \"notes\").\n"
           "\n"
           "Estado de salida:\n"
           "  0  archivo examinado, aunque algún servicio web no respondiera\n"
           "  1  falta el archivo, la ruta no es un archivo legible, o ningún decodificador\n"
           "     lee una sola muestra de él (los campos y los avisos se escriben igualmente)\n"
           "  2  opción desconocida\n";
}

std::string ignored_warning(const std::string& argument) {
    const std::string shown = common::terminal_text(argument);
    // Tests the raw argument, not the shown text. A lone "-" gets the second message, in line with
    // parse, which takes it for a file name.
    if (argument.size() > 1 && argument[0] == '-')
        return "Aviso: se ignora «" + shown + "»: las opciones van antes del archivo";
    return "Aviso: se ignora «" + shown + "»: se examina un solo archivo";
}

}  // namespace lookup::cli
