/*
 * Turns an HTTP outcome into a ServiceFailure, pairing a kind the program can test with a note a
 * person can read. reply_failure is the general entry: it sends an exchange that never completed
 * to transport_failure, passes a good status as no failure, and leaves the rest to status_failure.
 */
#include "lookup/services/service_result.h"

namespace lookup {

namespace {

std::string transport_reason(const http::Response& r) {
    switch (r.failure) {
        case http::Failure::timeout: return "tiempo agotado";
        case http::Failure::refused: return "conexión rechazada";
        case http::Failure::unknown_host: return "servidor desconocido";
        case http::Failure::too_large: return "respuesta demasiado grande";
        case http::Failure::none:
        // A stop is listed here only to keep the switch complete: transport_failure answers it
        // before asking for a reason.
        case http::Failure::stopped:
        case http::Failure::other: break;
    }
    return r.error.empty() ? std::string("sin respuesta") : r.error;
}

// Maps the client's failure one to one where FailureKind has a match; none and other both end as
// no_reply.
FailureKind transport_kind(http::Failure failure) {
    switch (failure) {
        case http::Failure::timeout: return FailureKind::timeout;
        case http::Failure::refused: return FailureKind::refused;
        case http::Failure::unknown_host: return FailureKind::unknown_host;
        case http::Failure::too_large: return FailureKind::too_large;
        case http::Failure::stopped: return FailureKind::stopped;
        case http::Failure::none:
        case http::Failure::other: break;
    }
    return FailureKind::no_reply;
}

}  // namespace

std::string_view service_name(Service service) {
    switch (service) {
        case Service::musicbrainz: return "MusicBrainz";
        case Service::acoustid: return "AcoustID";
        case Service::cover_art: return "Cover Art Archive";
        case Service::discogs: return "Discogs";
        case Service::dr_database: return "La base de datos de DR";
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return "?";
}

ServiceFailure transport_failure(Service service, const http::Response& r) {
    // Tested first so that a stop carries its own note and is not reported as the service failing
    // to respond.
    if (r.failure == http::Failure::stopped) return stopped_failure(service);
    return {service, transport_kind(r.failure),
            std::string(service_name(service)) + " no responde (" + transport_reason(r) + ")"};
}

ServiceFailure status_failure(Service service, const http::Response& r) {
    return {service, FailureKind::error_status,
            std::string(service_name(service)) + " respondió con el estado " + std::to_string(r.status)};
}

std::optional<ServiceFailure> reply_failure(Service service, const http::Response& r) {
    if (!r.completed) return transport_failure(service, r);
    if (r.ok()) return std::nullopt;
    return status_failure(service, r);
}

ServiceFailure unreadable_failure(Service service) {
    return {service, FailureKind::unreadable, std::string(service_name(service)) + " dio una respuesta ilegible"};
}

ServiceFailure stopped_failure(Service service) { return {service, FailureKind::stopped, "Consulta detenida"}; }

}  // namespace lookup
