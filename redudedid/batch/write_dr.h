// DR reports: a measured album laid out through any table writer, so one
// report content comes out as text, BBCode, HTML or MediaWiki, and the
// report file written from it.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "redudedid/tables/query_result.h"
#include "redudedid/tables/table.h"

namespace redudedid {

class DynamicRangeMeter;

// The basic report: folder name, one row per counted track, file count,
// album value and the meter's name and version.
class WriteDr {
public:
    virtual ~WriteDr() = default;

    // The title form of the online DR database; true when a writer is made.
    void set_loudness_war_db_compatible(bool flag) { compatible_ = flag; }
    bool get_loudness_war_db_compatible() const { return compatible_; }

    virtual std::string write_dr(const DynamicRangeMeter& drm, Table& tm);

    // query_result_text; the titles are accepted and not used.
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

// Writes the album's report text (WriteDr, or WriteDrExtended with
// `ext_table`) to `file_name`, or to the output stream with `std_out`, and
// keeps it in drm.table_txt. The file is replaced whole (after the old
// content with `append`), so a failed write leaves the old report. Returns
// true when written, false on a file error, nothing when printed.
std::optional<bool> fwrite_dr(DynamicRangeMeter& drm, const std::string& file_name, Table& tm,
                              bool ext_table = false, bool std_out = false, bool append = false,
                              bool dr_database = true);

}  // namespace redudedid
