/*
 * Builds one Spanish sentence from a decoder error: a fixed opening, then a reason chosen by the
 * error's kind, with the decoder's own words in brackets for some kinds.
 */
#include "lookup/file/decode_failure.h"

namespace lookup {

namespace {

using Kind = redudedid::decoding::DecodeError::Kind;

// Some words in brackets after a reason, when there are any.
std::string with(const std::string& reason, const std::string& words) {
    // Without this test an error that has no detail would end in "()".
    return words.empty() ? reason : reason + " (" + words + ")";
}

std::string spanish_reason(const redudedid::decoding::DecodeError& e) {
    // There is no default on purpose of the fallback: internal, and a value outside the
    // enumerators, both reach the return after the switch. That one quotes what() where the cases
    // above it quote detail().
    switch (e.kind()) {
        case Kind::missing: return "el archivo no existe";
        case Kind::unreadable: return with("no se puede leer", e.detail());
        case Kind::not_regular: return "no es un archivo normal";
        case Kind::empty: return "el archivo está vacío";
        case Kind::not_audio: return "datos dañados o que no son audio";
        case Kind::no_audio_stream: return "no contiene audio";
        case Kind::unsupported_codec: return with("códec no compatible", e.detail());
        case Kind::unknown_format: return "formato de audio no reconocido";
        case Kind::damaged: return "datos de audio dañados";
        case Kind::stopped: return "decodificación detenida";
        case Kind::internal: break;
    }
    return with("error interno del decodificador", e.what());
}

}  // namespace

std::string undecodable_note(const redudedid::decoding::DecodeError& error) {
    return "El archivo no se puede decodificar: " + spanish_reason(error);
}

}  // namespace lookup
