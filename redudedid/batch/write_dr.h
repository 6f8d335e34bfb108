// DR reports: a measured album laid out through any table writer, so one
// report content comes out as text, BBCode, HTML or MediaWiki.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "redudedid/batch/table.h"

namespace redudedid {

class DynamicRangeMeter;

// One query record: (key, value) pairs in their order.
using QueryRecord = std::vector<std::pair<std::string, Cell>>;

// The basic report: folder name, one row per counted track, file count,
// album value and the meter's name and version.
class WriteDr {
public:
    virtual ~WriteDr() = default;

    // The title form of the online DR database; true when a writer is made.
    void set_loudness_war_db_compatible(bool flag) { compatible_ = flag; }
    bool get_loudness_war_db_compatible() const { return compatible_; }

    virtual std::string write_dr(const DynamicRangeMeter& drm, Table& tm);

    // Columns are `desired_keys` (absent: the first record's keys in order);
    // empty text when there are no records or no columns. The titles are
    // accepted and not used.
    std::string write_query_result(const std::vector<QueryRecord>& res_dl, Table& tm,
                                   const std::string& table_title,
                                   const std::optional<std::vector<std::string>>& desired_keys = std::nullopt,
                                   const std::optional<std::vector<std::string>>& desired_keys_titles = std::nullopt);

protected:
    bool compatible_ = true;
};

// The extended report: album and artist titles, track titles with codecs and
// a footer with sampling rate, average bitrate and bits per sample.
class WriteDrExtended : public WriteDr {
public:
    std::string write_dr(const DynamicRangeMeter& drm, Table& tm) override;
};

// Pieces of the reports, kept apart for their tests.
std::string folder_name(const std::string& dir_name);
std::string two_decimals(double v);  // "%.2f"
// The distinct values in ascending text order as ['a', 'b'].
std::string quoted_list(const std::vector<std::string>& values);

}  // namespace redudedid
