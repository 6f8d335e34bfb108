#include "lookup/file/decode_failure.h"

#include <string_view>

namespace lookup {

namespace {

// The decoder's reasons begin with a fixed text and go on with the path
// (and sometimes FFmpeg's or the system's words); see redudedid/decoding.
std::string spanish_reason(const std::string& reason) {
    auto starts = [&](std::string_view head) { return std::string_view(reason).starts_with(head); };
    auto ends = [&](std::string_view tail) { return std::string_view(reason).ends_with(tail); };
    if (starts("cannot open ") && ends(": No such file or directory")) return "el archivo no existe";
    if (starts("not a regular file: ")) return "no es un archivo normal";
    if (starts("empty file: ")) return "el archivo está vacío";
    if (starts("no audio stream in ")) return "no contiene audio";
    if (starts("no decoder for ")) {
        constexpr std::string_view head = "no decoder for ";
        const std::size_t in = reason.find(" in ", head.size());
        const std::string codec = reason.substr(head.size(), in == std::string::npos ? std::string::npos : in - head.size());
        return codec.empty() ? "códec no compatible" : "códec no compatible (" + codec + ")";
    }
    if (starts("cannot determine the audio format of ")) return "formato de audio no reconocido";
    if (starts("damaged audio in ") || starts("cannot decode ")) return "datos de audio dañados";
    if ((starts("cannot read ")) && ends(": Invalid data found when processing input"))
        return "datos dañados o que no son audio";
    return reason;
}

}  // namespace

std::string undecodable_note(const std::string& reason) {
    return "El archivo no se puede decodificar: " + spanish_reason(reason);
}

}  // namespace lookup
