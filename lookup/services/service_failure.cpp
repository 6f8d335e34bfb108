/*
 * Words a failed exchange in two stages: one that never completed is explained by its transport
 * failure, a completed one by its status alone.
 */
#include "lookup/services/service_failure.h"

namespace lookup {

std::string transport_reason(const http::Response& r) {
    switch (r.failure) {
        case http::Failure::timeout: return "tiempo agotado";
        case http::Failure::refused: return "conexión rechazada";
        case http::Failure::unknown_host: return "servidor desconocido";
        case http::Failure::too_large: return "respuesta demasiado grande";
        case http::Failure::none:
        case http::Failure::other: break;
    }
    // Reached for none and other; the fixed phrase covers an empty client text, so the parentheses
    // in service_note are never empty.
    return r.error.empty() ? std::string("sin respuesta") : r.error;
}

std::string service_note(std::string_view service, const http::Response& r) {
    if (!r.completed) return std::string(service) + " no responde (" + transport_reason(r) + ")";
    if (r.ok()) return {};
    return std::string(service) + " respondió con el estado " + std::to_string(r.status);
}

std::string unreadable_note(std::string_view service) {
    return std::string(service) + " dio una respuesta ilegible";
}

}  // namespace lookup
