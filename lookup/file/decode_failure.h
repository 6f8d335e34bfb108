// The record's note for a file that the decoder refused: the decoder's
// English reason in Spanish where it is one of the common ones.
#pragma once

#include <string>

namespace lookup {

// "El archivo no se puede decodificar: " and why: "el archivo no existe",
// "no es un archivo normal", "el archivo está vacío", "no contiene audio",
// "códec no compatible (…)", "formato de audio no reconocido", "datos de
// audio dañados", "datos dañados o que no son audio"; any other reason as
// the decoder gave it.
std::string undecodable_note(const std::string& reason);

}  // namespace lookup
