// Enrichment of the DR database rows: repeats dropped, the first ten kept,
// and their detail pages read side by side.
#include <algorithm>
#include <atomic>
#include <set>
#include <system_error>
#include <thread>

#include "lookup/services/dr_database/dr_database.h"
#include "lookup/services/dr_database/dr_database_match.h"

namespace lookup {

namespace {

std::string field(const DrAlbumRecord& record, const char* heading) {
    const auto it = record.find(heading);
    return it == record.end() ? std::string() : it->second;
}

// Fills one row from its detail page; a page that fails (`failure` says
// why) or holds no heading leaves the row as it was.
void fetch_detail(PressingEntry& entry, std::optional<ServiceFailure>& failure, const ServiceSession& session) {
    auto page = dr_database_album(*entry.url, session);
    failure = std::move(page.failure);
    const auto& record = page.value;
    if (!record || record->empty()) return;
    entry.label = field(*record, "Label");
    entry.country = field(*record, "Country");
    entry.catno = field(*record, "Catalog number");
    if (auto engineer = engineer_in_comment(field(*record, "Comment"))) entry.engineer = std::move(*engineer);
}

}  // namespace

ServiceResult<std::vector<PressingEntry>> dr_database_enrich(std::vector<PressingEntry> entries, size_t max,
                                                             const ServiceSession& session) {
    ServiceResult<std::vector<PressingEntry>> result;
    std::vector<PressingEntry>& kept = result.value;
    std::set<std::string> seen;
    for (auto& entry : entries) {
        if (kept.size() >= max) break;
        if (seen.insert(dr_comparison_key(entry)).second) kept.push_back(std::move(entry));
    }

    std::vector<size_t> with_url;
    for (size_t i = 0; i < kept.size(); ++i)
        if (kept[i].url && !kept[i].url->empty()) with_url.push_back(i);

    // Each worker takes the next row not yet taken and writes only that
    // row and that row's failure.
    std::vector<std::optional<ServiceFailure>> failures(with_url.size());
    std::atomic<size_t> next{0};
    auto work = [&] {
        for (size_t k = next++; k < with_url.size(); k = next++) fetch_detail(kept[with_url[k]], failures[k], session);
    };
    {
        std::vector<std::jthread> pool;
        const size_t threads = std::min(with_url.size(), kDrDetailThreads);
        for (size_t t = 0; t < threads; ++t) {
            try {
                pool.emplace_back(work);
            } catch (const std::system_error&) {
                break;  // fewer threads; those running (or this one) take the rest
            }
        }
        if (pool.empty()) work();
    }  // joins every worker
    const auto failed = std::count_if(failures.begin(), failures.end(), [](const auto& f) { return f.has_value(); });
    if (failed > 0) {
        ServiceFailure first = **std::find_if(failures.begin(), failures.end(), [](const auto& f) { return f.has_value(); });
        first.note = "Sin detalles de " + std::to_string(failed) + " de " + std::to_string(with_url.size()) +
                     " ediciones de la base de datos de DR: " + first.note;
        result.failure = std::move(first);
    }
    return result;
}

}  // namespace lookup
