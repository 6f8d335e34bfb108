// What one call of a web-service client gives: its value, and when the
// service gave no usable answer, why, as one value (the service, the kind of
// failure and the Spanish line for the record's notes). A failed call's
// value is its empty value (an empty list, no object, no bytes).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "lookup/services/http_client.h"

namespace lookup {

enum class Service { musicbrainz, acoustid, cover_art, discogs, dr_database };

// As the notes name it at the start of a line: "MusicBrainz", "AcoustID",
// "Cover Art Archive", "Discogs", "La base de datos de DR".
std::string_view service_name(Service service);

enum class FailureKind {
    timeout,       // no reply within the time limit (or timed out earlier in the lookup)
    refused,       // the connection was refused
    unknown_host,  // the host name does not resolve
    too_large,     // the reply passed its size cap
    no_reply,      // any other transport failure
    error_status,  // an HTTP error status
    rate_limited,  // still limited after the retries, or a wait that cannot be read
    unreadable,    // a reply that cannot be read (not JSON, not the shape expected)
    rejected,      // the reply says the request was refused (AcoustID's "status")
    stopped,       // the lookup was stopped
};

struct ServiceFailure {
    Service service = Service::musicbrainz;
    FailureKind kind = FailureKind::no_reply;
    std::string note;  // Spanish, one line
};

template <typename T>
struct ServiceResult {
    ServiceResult() = default;
    // A value without a failure converts (a stand-in that cannot fail).
    ServiceResult(T v, std::optional<ServiceFailure> f = std::nullopt) : value(std::move(v)), failure(std::move(f)) {}

    T value{};
    std::optional<ServiceFailure> failure;

    bool failed() const { return failure.has_value(); }
    // The failure's note, or empty.
    std::string note() const { return failure ? failure->note : std::string(); }
};

// A request that got no reply: "MusicBrainz no responde (tiempo agotado)";
// the reason is "tiempo agotado", "conexión rechazada", "servidor
// desconocido", "respuesta demasiado grande" or the client's own text. A
// stopped request gives the note "Consulta detenida".
ServiceFailure transport_failure(Service service, const http::Response& response);

// A reply with an error status: "Discogs respondió con el estado 503".
ServiceFailure status_failure(Service service, const http::Response& response);

// Either of the two above; none for a reply with a 2xx status.
std::optional<ServiceFailure> reply_failure(Service service, const http::Response& response);

// A reply that arrived but cannot be read: "AcoustID dio una respuesta ilegible".
ServiceFailure unreadable_failure(Service service);

// The failure of a call made after the lookup was stopped.
ServiceFailure stopped_failure(Service service);

}  // namespace lookup
