// The record's note for a file that the decoder refused, in Spanish, by the
// kind of failure the decoder reports.
#pragma once

#include <string>

#include "redudedid/decoding/decoder.h"

namespace lookup {

// "El archivo no se puede decodificar: " and why: "el archivo no existe",
// "no se puede leer (…)", "no es un archivo normal", "el archivo está
// vacío", "datos dañados o que no son audio", "no contiene audio", "códec
// no compatible (…)", "formato de audio no reconocido", "datos de audio
// dañados", "decodificación detenida", "error interno del decodificador (…)".
std::string undecodable_note(const redudedid::decoding::DecodeError& error);

}  // namespace lookup
