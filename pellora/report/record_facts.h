// The stream facts of a record as the window's text rules take them.
#pragma once

#include <string>
#include <variant>

#include "lookup/record/lookup_result.h"
#include "pellora/look/text_format.h"

namespace pellora {

inline RateFacts rate_facts(const lookup::LookupResult& record) {
    RateFacts facts;
    if (record.sample_rate) {
        if (const auto* name = std::get_if<std::string>(&*record.sample_rate))
            facts.rate_name = *name;
        else
            facts.rate_hz = std::get<long long>(*record.sample_rate);
    }
    facts.bit_depth = record.bit_depth;
    facts.channels = record.channels;
    return facts;
}

}  // namespace pellora
