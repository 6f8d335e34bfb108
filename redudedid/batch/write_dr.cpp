/*
 * Turns a measured album into report text and sends it to a file or to the output. fwrite_dr picks
 * the basic or the extended writer, sets its title form and calls write_dr, which drives a Table
 * through head, body, foot and end in that order; the Table in use decides the markup. report_foot
 * leaves the foot open so that the extended writer can add its summary lines before report_end
 * closes it. The text stays in drm.table_txt, where each call replaces that of the one before.
 */
#include "redudedid/batch/write_dr.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>

#include "common/replace_file.h"
#include "common/terminal_text.h"
#include "redudedid/measuring/dynamic_range_meter.h"
#include "redudedid/number_format.h"
#include "redudedid/out_messages.h"
#include "redudedid/ovra_global.h"

namespace redudedid {

namespace fs = std::filesystem;

namespace {

// Tracks without a value, or with one not above min_dr(), get no row. The rows rely on this test,
// because dr_cell reads the value without checking it.
bool counted(const MeterTrackResult& r) { return r.ovra && *r.ovra > min_dr(); }

std::string dr_cell(const MeterTrackResult& r) { return " DR" + std::to_string(*r.ovra); }

// A level of -0.5 gives " -0.50 dB"; a missing one shows the null text in place of the number and
// keeps the unit.
std::string db_cell(const std::optional<double>& v) {
    return " " + (v ? two_decimals(*v) : std::string(kNullCellText)) + " dB";
}

// Only an absent value is replaced; an empty string passes through as it is. has_text, in
// contrast, treats both as missing.
std::string text_or_null(const std::optional<std::string>& v) { return v ? *v : std::string(kNullCellText); }

bool has_text(const std::optional<std::string>& v) { return v && !v->empty(); }

// " Sampling rate: \t\t 44100 Hz", or the various form when the tracks differ.
std::string summary_title(const std::string& label, const std::vector<std::string>& noted, const std::string& unit) {
    // The set removes repeats and sorts as text: 96000, 44100 and 44100 give "various - ['44100',
    // '96000']", while 192000 would come before 44100. No values at all give the null text.
    std::set<std::string> distinct(noted.begin(), noted.end());
    if (distinct.size() > 1)
        return " " + label + ": \t\t various - " + quoted_list({distinct.begin(), distinct.end()}) + " " + unit;
    const std::string value = distinct.empty() ? std::string(kNullCellText) : *distinct.begin();
    return " " + label + ": \t\t " + value + " " + unit;
}

// Must follow the last row, as it closes the body. The caller still has to call report_end. The
// lead is put before both lines to match the writer's own indentation.
void report_foot(const DynamicRangeMeter& drm, Table& tm, const std::string& lead) {
    tm.end_tbody();
    tm.new_foot();
    tm.append_separator_line();
    // This is the length of the whole result list, so tracks that got no row are included.
    tm.add_title(lead + "Number of files:    " + std::to_string(drm.res_list.size()));
    tm.add_title(lead + "Official DR value:  DR" + std::to_string(drm.ovra));
    tm.append_empty_line();
}

void report_end(Table& tm) {
    tm.add_title(get_name_version());
    tm.append_closing_line();
    tm.end_foot();
    tm.end_table();
}

}  // namespace

std::string folder_name(const std::string& dir_name) {
    // "/music/Album/." and "/music/Album/" both name the folder Album.
    std::string d = std::filesystem::path(dir_name).lexically_normal().string();
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // The slashes had to go first: filename() of a path ending in a slash is empty. The size test
    // above keeps the root folder "/" from being stripped to nothing.
    return std::filesystem::path(d).filename().string();
}

// Rounds to two places, so -12.346 gives "-12.35"; snprintf cuts off a text too long for the
// buffer instead of writing past it.
std::string two_decimals(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// Joins the values in the order given, and an empty list gives "[]". Sorting and the removal of
// repeats are up to the caller, as summary_title does with its set.
std::string quoted_list(const std::vector<std::string>& values) {
    std::string out = "[";
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i) out += ", ";
        out += "'" + values[i] + "'";
    }
    return out + "]";
}

// ---- WriteDr ---------------------------------------------------------------

std::string WriteDr::write_dr(const DynamicRangeMeter& drm, Table& tm) {
    tm.new_table();
    tm.new_head();
    tm.append_separator_line();
    // Folder and file names come from outside, so they pass through the table's outside_text
    // before they are joined with the report's own text.
    tm.add_title(" Analyzed folder:  " + tm.outside_text(folder_name(drm.dir_name)));
    tm.end_head();

    tm.new_tbody();
    tm.append_separator_line();
    tm.append_row({" DR", "Peak", "RMS", "Duration", "File name"}, "h");
    tm.append_separator_line();
    for (const MeterTrackResult& r : drm.res_list) {
        if (!counted(r)) continue;
        tm.append_row({dr_cell(r), db_cell(r.dB_peak), db_cell(r.dB_rms), " " + text_or_null(r.duration),
                       " " + tm.outside_text(r.file_name)});
    }
    report_foot(drm, tm, "");
    report_end(tm);
    return tm.write_table();
}

std::string WriteDr::write_query_result(const std::vector<QueryRecord>& res_dl, Table& tm,
                                        const std::string& table_title,
                                        const std::optional<std::vector<std::string>>& desired_keys,
                                        const std::optional<std::vector<std::string>>& /*desired_keys_titles*/) {
    return query_result_text(res_dl, tm, table_title, desired_keys);
}

// ---- WriteDrExtended -------------------------------------------------------

std::string WriteDrExtended::write_dr(const DynamicRangeMeter& drm, Table& tm) {
    const RetrieveMetadata& meta = drm.meta_data;
    tm.new_table();
    tm.new_head();
    tm.append_separator_line();

    // The first album artist stands for all of them. Both texts go through outside_text once here,
    // so the title lines below must not convert them again.
    std::optional<std::string> album = meta.get_album_title();
    const auto artists = meta.get_album_artist();
    std::optional<std::string> artist = artists.empty() ? std::nullopt : artists.front();
    if (album) album = tm.outside_text(*album);
    if (artist) artist = tm.outside_text(*artist);
    // The combined title line is for plain text alone. The flag belongs to the writer and is not
    // set back, so a writer once used with another table keeps the separate titles until the
    // setter is called.
    if (!dynamic_cast<TextTable*>(&tm)) compatible_ = false;

    // Without an album title the folder name takes its place and no artist is shown, even if one
    // is known.
    if (!has_text(album)) {
        tm.add_title(" Analyzed folder:  " + tm.outside_text(folder_name(drm.dir_name)));
    } else if (compatible_) {
        tm.add_title(" Analyzed: " + *album + (has_text(artist) ? " /  Artist: " + *artist : std::string()));
    } else {
        tm.add_title(" Album: " + *album);
        if (has_text(artist)) tm.add_title(" Artist: " + *artist);
    }
    tm.end_head();

    tm.new_tbody();
    tm.append_separator_line();
    tm.append_row({"DR", "Peak", "RMS", "Duration", "Title [codec]"}, "h");
    tm.append_separator_line();

    std::vector<std::string> rates, bits;
    long long bitrate_sum = 0;
    long long bitrate_cnt = 0;
    for (std::size_t i = 0; i < drm.res_list.size(); ++i) {
        const MeterTrackResult& r = drm.res_list[i];
        if (!counted(r)) continue;
        const std::string name = r.file_name;
        const TrackMetadata* track = meta.get_track(name);

        // The file name is the fallback, kept when the track has no metadata or an empty title.
        std::string title_cell = tm.outside_text(name);
        if (track && has_text(track->title)) {
            char nr[32];
            // A missing track number is replaced by the position in the full result list, counted
            // from 1. Tracks without a row use up positions too, so if the second is left out, the
            // third is still "03".
            std::snprintf(nr, sizeof nr, "%02lld", track->track_nr ? *track->track_nr : static_cast<long long>(i + 1));
            title_cell = std::string(nr) + " - " + tm.outside_text(*track->title) + " \t [" +
                         tm.outside_text(text_or_null(track->codec)) + "]";
        }
        tm.append_row({dr_cell(r), db_cell(r.dB_peak), db_cell(r.dB_rms), text_or_null(r.duration), title_cell});

        // The row is already written at this point; a track without metadata is missing only from
        // the summary values.
        if (!track) continue;
        if (has_text(track->bit)) bits.push_back(*track->bit);
        if (has_text(track->sampling_rate)) rates.push_back(*track->sampling_rate);
        if (has_text(track->bitrate)) {
            // A text that is not a number is left out of the average.
            if (const auto bitrate = leading_integer(*track->bitrate)) {
                bitrate_sum += *bitrate;
                ++bitrate_cnt;
            }
        }
    }

    report_foot(drm, tm, " ");
    tm.add_title(summary_title("Sampling rate", rates, "Hz"));
    if (bitrate_cnt > 0) {
        // The sum is divided by 1000 and by the number of usable bitrates, then cut, not rounded:
        // 900500 and 1000000 give 950.25 and so 950.
        const long long kbs = static_cast<long long>(static_cast<double>(bitrate_sum) / 1000.0 / static_cast<double>(bitrate_cnt));
        tm.add_title(" Average bitrate: \t\t " + std::to_string(kbs) + " kbs ");
    }
    // Unlike the bitrate line, which is dropped when no track has a usable value, this line and
    // the sampling rate appear in every extended report.
    tm.add_title(summary_title("Bits per sample", bits, "bit"));
    tm.append_empty_line();
    report_end(tm);
    return tm.write_table();
}

// ---- the report file -----------------------------------------------------

std::optional<bool> fwrite_dr(DynamicRangeMeter& drm, const std::string& file_name, Table& tm, bool ext_table,
                              bool std_out, bool append, bool dr_database) {
    std::unique_ptr<WriteDr> writer = ext_table ? std::make_unique<WriteDrExtended>() : std::make_unique<WriteDr>();
    // Must come before write_dr, which reads the flag while it builds the title.
    writer->set_loudness_war_db_compatible(dr_database);
    drm.table_txt = writer->write_dr(drm, tm);

    // Printing ends here, so the file name and append play no part and the absent result means
    // that no file was involved.
    if (std_out) {
        print_out(drm.table_txt);
        return std::nullopt;
    }

    // The report is written whole beside the old one and then takes its
    // place: a write that fails leaves the old report as it was. With
    // `append` the new file holds the old report followed by this one.
    std::string content;
    if (append) {
        std::error_code ec;
        if (fs::exists(fs::path(file_name), ec)) {
            std::ifstream in(file_name, std::ios::binary);
            std::ostringstream old;
            if (in) old << in.rdbuf();
            if (!in || !old) {
                print_msg("File opening error [" + common::terminal_text(file_name) +
                          "]: the report to append to cannot be read");
                return false;
            }
            content = old.str();
        }
    }
    // content is empty unless an old report was read above, so the same line serves both replacing
    // and appending.
    content += drm.table_txt;
    // replace_file hands back a message only on failure; an absent value means the report is in
    // place.
    if (auto error = common::replace_file(fs::path(file_name), content, common::FileAccess::usual)) {
        print_msg("File opening error [" + common::terminal_text(file_name) + "]: " + *error);
        return false;
    }
    return true;
}

}  // namespace redudedid
