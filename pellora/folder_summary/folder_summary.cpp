/*
 * Holds the rules that turn measured rows into display text, without touching any widget. Names
 * are cleaned once when a row is made; the table and the summary are then computed from the rows
 * on each call. A DR travels as text, and parse_int decides whether it counts: what does not parse
 * is still listed in the table but stays out of the mean and the range. The distance between
 * lowest and highest DR picks one of three kinds of sentence.
 */
#include "pellora/folder_summary/folder_summary.h"

#include <algorithm>
#include <cstdio>

#include "common/pattern.h"
#include "pellora/look/palette.h"
#include "pellora/look/text_format.h"

namespace pellora {
namespace {

// Stops after `limit` parts without a mark that more were left out, which keeps the sentence short
// on a long album.
std::string join(const std::vector<std::string>& parts, size_t limit, std::string_view sep) {
    std::string out;
    for (size_t i = 0; i < parts.size() && i < limit; ++i) {
        if (i) out += sep;
        out += parts[i];
    }
    return out;
}

}  // namespace

// The steps depend on their order. "01 - Artist - Title.flac" loses its extension, then "01 - ",
// and only then is the first " - " the one after the artist, leaving "Title". A number with no
// separator behind it, as in "1999.flac", stays. Only one " - " is cut, so "Artist - Song - Live"
// becomes "Song - Live".
std::string clean_track_name(std::string_view file_name) {
    static const common::Pattern track_number(R"(^\d+[\s\-\.]+)");
    std::string name = stem_of(file_name);
    if (auto m = track_number.match_start(name)) name.erase(0, m->end);
    size_t dash = name.find(" - ");
    if (dash != std::string::npos) name.erase(0, dash + 3);
    return name;
}

std::string folder_table_html(const std::vector<FolderRow>& rows) {
    const std::string head_style = std::string("padding:4px 10px; color:") + MUTED +
                                   "; font-size:10px; font-weight:600; text-align:left; border-bottom:1px solid " +
                                   BORDER + ";";
    std::string html = "<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" "
                       "style=\"border:none; font-size:12px;\"><tr>";
    for (const char* title : {"#", "Track", "DR"})
        html += "<th align=\"left\" style=\"" + head_style + "\">" + title + "</th>";
    html += "</tr>";
    for (size_t i = 0; i < rows.size(); ++i) {
        const char* background = i % 2 == 0 ? ROW_EVEN : ROW_ODD;
        std::string style = std::string("padding:4px 10px; background-color:") + background + ";";
        auto td = [&](const std::string& inner) {
            return std::string("<td bgcolor=\"") + background + "\" style=\"" + style + "\">" + inner + "</td>";
        };
        char number[32];
        std::snprintf(number, sizeof number, "%02zu", i + 1);
        // "NA" does not parse, so it gets the muted colour and is shown as "DRNA".
        auto value = parse_int(rows[i].dr);
        const char* colour = value ? dr_color(static_cast<int>(*value)) : MUTED;
        html += "<tr>";
        html += td(std::string("<span style=\"color:") + MUTED + ";\">" + number + "</span>");
        html += td(html_escape(rows[i].name));
        html += td(std::string("<span style=\"color:") + colour + "; font-weight:bold;\">DR" +
                   html_escape(rows[i].dr) + "</span>");
        html += "</tr>";
    }
    html += "</table>";
    return html;
}

// Mean, range and track count cover only the rows with a number. For 12, 12 and 13 the mean is
// 12.33, shown as 12, and the spread of 1 gives the "muy consistente" sentence.
std::optional<FolderSummary> folder_summary(const std::vector<FolderRow>& rows) {
    struct Measured {
        std::string name;
        long long dr;
    };
    std::vector<Measured> values;
    for (const auto& row : rows) {
        if (row.dr == "NA") continue;
        if (auto v = parse_int(row.dr)) values.push_back({row.name, *v});
    }
    // Guards the division by the count and the reads of values[0] below.
    if (values.empty()) return std::nullopt;

    double sum = 0;
    long long mn = values[0].dr, mx = values[0].dr;
    for (const auto& v : values) {
        sum += static_cast<double>(v.dr);
        mn = std::min(mn, v.dr);
        mx = std::max(mx, v.dr);
    }
    const double avg = sum / static_cast<double>(values.size());
    const long long spread = mx - mn;

    FolderSummary summary;
    summary.first_line = "DR promedio: " + fixed(avg, 0) + "  (rango DR" + std::to_string(mn) + "–DR" +
                         std::to_string(mx) + ", " + std::to_string(values.size()) + " tracks)";
    // round_even and fixed(avg, 0) both round halves to the even number, so the colour belongs to
    // the number shown: 13.5 prints 14 and takes the colour of 14.
    summary.first_line_html =
        std::string("<span style=\"font-weight:bold; color:") + dr_color(static_cast<int>(round_even(avg))) +
        ";\">DR promedio: " + fixed(avg, 0) + "</span><span style=\"color:" + MUTED +
        "; white-space:pre;\">  (rango DR" + std::to_string(mn) + "–DR" + std::to_string(mx) + ", " +
        std::to_string(values.size()) + " tracks)</span>";

    if (spread <= 2) {
        summary.sentence =
            "Álbum muy consistente: todas las pistas mantienen un nivel dinámico homogéneo, sin outliers.";
    } else if (spread <= 4) {
        // Spread of 3 or 4: a track stands out at 2 or more from the mean. In 10, 10, 10, 13 the
        // mean is 10.75 and only the 13 is named; in 10, 11, 12, 13 none is further than 1.5 away,
        // so the sentence names no track.
        std::vector<std::string> outliers;
        for (const auto& v : values)
            if (static_cast<double>(v.dr) - avg >= 2 || avg - static_cast<double>(v.dr) >= 2)
                outliers.push_back(v.name);
        summary.sentence = outliers.empty()
                               ? "Variación moderada entre pistas, con varios picos dinámicos destacados."
                               : "Variación moderada entre pistas. Destacan: " + join(outliers, 3, ", ") + ".";
    } else {
        // Spread of 5 or more: the limit is 3 from the mean, with peaks and drops listed apart. In
        // 6, 12, 12, 12 the mean is 10.5, so 6 is a drop and no track is a peak. Both lists can be
        // empty only at a spread of exactly 5, as in 8 and 13.
        std::vector<std::string> high, low;
        for (const auto& v : values) {
            if (static_cast<double>(v.dr) >= avg + 3) high.push_back(v.name);
            if (static_cast<double>(v.dr) <= avg - 3) low.push_back(v.name);
        }
        std::vector<std::string> parts;
        if (!high.empty()) parts.push_back("picos altos en " + join(high, 2, ", "));
        if (!low.empty()) parts.push_back("caídas en " + join(low, 2, ", "));
        summary.sentence =
            parts.empty() ? "Se detectan pistas con comportamiento dinámico atípico respecto al resto del álbum."
                          : "Se detectan pistas con comportamiento dinámico atípico respecto al resto: " +
                                join(parts, 2, "; ") + ".";
    }
    return summary;
}

// The first line is already markup and goes in unchanged; the sentence is plain text holding track
// names, so it is escaped here.
std::string folder_summary_html(const FolderSummary& summary) {
    return summary.first_line_html + "<br><span style=\"color:" + MUTED +
           "; font-style:italic; font-size:10px;\">" + html_escape(summary.sentence) + "</span>";
}

}  // namespace pellora
