// What the record's notes say when a web service gave no usable reply:
// one Spanish line naming the service and why ("MusicBrainz no responde
// (tiempo agotado)", "Discogs respondió con el estado 503").
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

#include "lookup/services/http_client.h"

namespace lookup {

// A web service that gave no usable reply: what() says so in English (for
// logs and tests), note() is the Spanish line for the record.
class ServiceError : public std::runtime_error {
public:
    ServiceError(const std::string& what, std::string note) : std::runtime_error(what), note_(std::move(note)) {}
    explicit ServiceError(const std::string& note) : ServiceError(note, note) {}
    const std::string& note() const { return note_; }

private:
    std::string note_;
};

// Why a request got no reply, in Spanish: "tiempo agotado", "conexión
// rechazada", "servidor desconocido", "respuesta demasiado grande", or
// the HTTP client's own text.
std::string transport_reason(const http::Response& response);

// The note for a reply that is no use: no reply at all ("X no responde
// (tiempo agotado)"), or an error status ("X respondió con el estado 503").
// Empty for a reply with a 2xx status.
std::string service_note(std::string_view service, const http::Response& response);

// The note for a reply that arrived but cannot be read.
std::string unreadable_note(std::string_view service);

}  // namespace lookup
