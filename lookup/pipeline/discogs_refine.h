// The Discogs refinement: looks the pressing up on Discogs and lets the
// release found there correct country, label, catalogue number, medium and
// year of a lookup record or of an alternative release.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "lookup/record/lookup_result.h"
#include "lookup/pipeline/resolve_release.h"
#include "lookup/file/tags.h"
#include "lookup/services/service_session.h"

namespace lookup {

// The fields of the caller's record the refinement reads and writes (bound
// by reference, so what it wrote stays when it stops half-way), and the two
// markers it leaves for its caller, which takes them and turns them into
// confidence points and a cover request.
struct DiscogsRecord {
    const std::optional<std::string>& artist;
    const std::optional<std::string>& album;
    std::optional<std::string>& label;
    std::optional<std::string>& country;
    std::optional<std::string>& year;
    std::optional<std::string>& media;
    std::optional<std::string>& catno;
    std::optional<bool> _discogs_matched;    // a Discogs release matched
    std::optional<std::string> _discogs_id;  // that release's number
};

DiscogsRecord discogs_record(LookupResult& record);
// An alternative has no artist, so only the catalogue-number and barcode
// searches can find it.
DiscogsRecord discogs_record(AlternativeRelease& record);

// Refines `record` in place. Reads the tag record's "catalog", "barcode" and
// "label", and the folder name of `path`. Requests that fail count as finding
// nothing; a successful reply that is not JSON ends the refinement there,
// keeping what was already written. Gives that reply's failure, else the
// first failure met, if any.
std::optional<ServiceFailure> discogs_refine(DiscogsRecord& record, const TagRecord& tags, const std::string& path,
                                             const ServiceSession& session = {});

// The score of one search result against the record's country and year at
// the time of the call (the higher, the likelier the pressing).
int _dc_score(const nlohmann::json& result, const DiscogsRecord& record, const std::string& extension);

}  // namespace lookup
