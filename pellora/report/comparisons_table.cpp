/*
 * Turns the known pressings of an album, and optionally the one on show, into HTML: a table, a
 * closing sentence and a header naming the source site. `build_comparisons` drives it. It reduces
 * each pressing to a `DisplayRow`, sorts these, puts the current one first, then writes the markup
 * in a single pass. `_clean_medium` supplies the medium text, and `comparisons_sentence` judges
 * the current DR against the pressings' mean. Row values stay raw until they are written out,
 * where `dr_cell`, `link` and the cell lambdas escape them.
 */
#include "pellora/report/comparisons_table.h"

#include <algorithm>

#include "common/pattern.h"
#include "common/text.h"
#include "pellora/look/palette.h"
#include "pellora/look/text_format.h"

namespace pellora {
namespace {

// One pattern matches a blank run at either end, so a single replace-all trims both sides and
// leaves inner blanks alone.
std::string strip_blanks(std::string_view text) {
    static const common::Pattern edges(R"(^\s+|\s+$)");
    return common::replace_all(edges, text, "");
}

// Holds unescaped text. An empty string means the value is unknown, which is what decides later
// whether an optional column appears.
struct DisplayRow {
    std::string year, medium, dr, label, country, engineer, url;
    bool current = false;
};

// Text that isn't a plain number, such as the "?" of a missing DR, counts as 0 and so ends up last
// in the descending sort.
long long sort_key(const std::string& text) {
    return is_digits(text) ? parse_int(text).value_or(0) : 0;
}

// A DR that doesn't parse still gets a cell: it is written as it stands, in MUTED, so "?" reads
// "DR?".
std::string dr_cell(const std::string& dr) {
    auto value = parse_int(dr);
    const char* colour = value ? dr_color(static_cast<int>(*value)) : MUTED;
    return std::string("<span style=\"color:") + colour + "; font-weight:bold;\">DR" +
           html_escape(dr) + "</span>";
}

// Escapes `href` and `text` itself, so callers must pass them raw. `style` goes in unchanged and
// has to be fit for a double-quoted attribute.
std::string link(const std::string& href, const std::string& text, const std::string& style) {
    return "<a href=\"" + html_escape(href) + "\" style=\"" + style + "\">" + html_escape(text) + "</a>";
}

}  // namespace

// Joins the source with what the first bracketed part of the album title says about the edition.
// With source "CD" and album "X (Japan, 2011 Remaster)", the bracket gives "Japan, 2011 Remaster",
// dropping the country leaves ", 2011 Remaster", trimming the edge gives "2011 Remaster", and the
// result is "CD, 2011 Remaster".
std::string _clean_medium(std::string_view source, std::string_view album) {
    static const common::Pattern bracket(R"([\(\[](.+?)[\)\]])");
    static const common::Pattern countries(
        R"(\b(Japan|US|USA|UK|Europe|EU|Germany|Canada|Australia|France|Italy|Netherlands|Spain|Sweden|Russia)\b)",
        true);
    static const common::Pattern catalogue(R"(\b[A-Z]{1,4}\d{3,}[A-Z]?\d*\b)");
    static const common::Pattern edge_separators(R"(^[\s,;·]+|[\s,;·]+$)");
    static const common::Pattern double_separator(R"(\s*[,;]\s*[,;]\s*)");

    std::string detail;
    if (auto m = bracket.search(album)) detail = strip_blanks(m->group(1));
    if (!detail.empty()) {
        detail = strip_blanks(common::replace_all(countries, detail, ""));
        detail = strip_blanks(common::replace_all(catalogue, detail, ""));
        // Separators are tidied after the removals because those leave them stranded: "Remaster,
        // Japan, Gold" becomes "Remaster, , Gold", which the double-separator pattern closes up to
        // "Remaster, Gold".
        detail = common::replace_all(edge_separators, detail, "");
        detail = common::replace_all(double_separator, detail, ", ");
    }
    // A detail that already contains the source, whatever the case, stands alone: "Vinyl" with
    // "180g vinyl" gives "180g vinyl", not the word twice.
    if (!detail.empty() && !source.empty()) {
        if (common::text::lower_ascii(detail).find(common::text::lower_ascii(source)) != std::string::npos) return detail;
        return std::string(source) + ", " + detail;
    }
    return detail.empty() ? std::string(source) : detail;
}

// Returns nothing when the current DR doesn't parse, when no pressing has a numeric DR, or when
// the gap falls between the bands below.
std::optional<std::string> comparisons_sentence(std::string_view current_dr,
                                                const std::vector<PressingView>& pressings) {
    if (current_dr.empty() || pressings.empty()) return std::nullopt;
    auto mine = parse_int(current_dr);
    if (!mine) return std::nullopt;
    double sum = 0;
    int count = 0;
    for (const auto& p : pressings) {
        // Pressings without a numeric DR are left out of both sum and count, so they don't pull
        // the mean towards 0.
        if (p.dr && is_digits(*p.dr)) {
            sum += static_cast<double>(*parse_int(*p.dr));
            ++count;
        }
    }
    if (count == 0) return std::nullopt;
    double mean = sum / count;
    // The bands test the unrounded mean; `avg` is for the text only. A DR of 8 against 11, 12 and
    // 12 gives about -3.67, which misses the -4 band and takes the -2 one.
    double diff = static_cast<double>(*mine) - mean;
    std::string avg = fixed(mean, 0);
    std::string my = std::to_string(*mine);
    // The wider gap has to be tested first on each side, since a gap of -5 also satisfies `<= -2`.
    if (diff <= -4)
        return "Esta edición (DR" + my + ") queda significativamente por debajo de la media (DR" + avg +
               ") de los pressings documentados — masterización con alta compresión.";
    if (diff <= -2) return "DR por debajo de la media (DR" + avg + ") — posible remasterización más comprimida.";
    if (diff >= 4) return "Excelente preservación dinámica — DR" + my + " frente a una media de DR" + avg + ".";
    if (diff >= 2)
        return "Por encima de la media (DR" + avg + ") — esta edición conserva más dinámica que la mayoría.";
    // Only gaps strictly between -2 and 2 get this far. Those of 1 or more either way, such as
    // 1.5, yield no sentence.
    if (diff > -1 && diff < 1)
        return "Rango dinámico consistente con la media (DR" + avg + ") de los pressings documentados.";
    return std::nullopt;
}

// `visible` is set only at the end, so both early returns hand back the content as constructed.
ComparisonsContent build_comparisons(const std::vector<PressingView>& pressings,
                                     const std::optional<CurrentPressing>& current,
                                     std::string_view site_url) {
    ComparisonsContent content;
    if (pressings.empty() && !current) return content;

    std::vector<DisplayRow> others;
    for (const auto& p : pressings) {
        DisplayRow row;
        row.year = p.year;
        row.medium = _clean_medium(p.source, p.album);
        row.dr = p.dr.value_or("?");
        row.label = p.label;
        row.country = p.country;
        row.engineer = p.engineer;
        row.url = p.url;
        others.push_back(std::move(row));
    }
    // Highest DR first, then newest year; being stable, the sort keeps the incoming order for full
    // ties.
    std::stable_sort(others.begin(), others.end(), [](const DisplayRow& a, const DisplayRow& b) {
        long long da = sort_key(a.dr), db = sort_key(b.dr);
        if (da != db) return da > db;
        return sort_key(a.year) > sort_key(b.year);
    });

    std::vector<DisplayRow> rows;
    // The current pressing gets a row only if its DR is known. It is added ahead of the sorted
    // ones, so it heads the table whatever its DR.
    if (current && !current->dr.empty()) {
        DisplayRow row;
        row.current = true;
        row.year = current->year;
        if (!current->media.empty() && !current->catno.empty())
            row.medium = current->media + ", " + current->catno;
        else if (!current->catno.empty())
            row.medium = current->catno;
        else
            row.medium = current->media;
        row.dr = current->dr;
        row.label = current->label;
        row.country = current->country;
        rows.push_back(std::move(row));
    }
    rows.insert(rows.end(), others.begin(), others.end());
    if (rows.empty()) return content;

    // An optional column appears if at least one row fills it. Header and cells must test the same
    // flags, or values slide under the wrong heading.
    auto any = [&](std::string DisplayRow::*field) {
        return std::any_of(rows.begin(), rows.end(), [&](const DisplayRow& r) { return !(r.*field).empty(); });
    };
    const bool show_label = any(&DisplayRow::label);
    const bool show_country = any(&DisplayRow::country);
    const bool show_engineer = any(&DisplayRow::engineer);

    const std::string head_style = std::string("padding:3px 8px; color:") + MUTED +
                                   "; font-size:10px; font-weight:600; text-align:left; border-bottom:1px solid " +
                                   BORDER + ";";
    std::string html = "<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" "
                       "style=\"border:none; font-size:11px;\"><tr>";
    auto head = [&](const char* title) { html += "<th align=\"left\" style=\"" + head_style + "\">" + title + "</th>"; };
    head("Año");
    head("Medio");
    head("DR");
    if (show_label) head("Sello");
    if (show_country) head("País");
    if (show_engineer) head("Mastering");
    html += "</tr>";

    // Counts only the other pressings, so their striping starts at ROW_EVEN with or without a
    // current row above.
    int other_index = 0;
    for (const auto& row : rows) {
        std::string background;
        std::string cell_style;
        if (row.current) {
            background = ROW_CURRENT;
            cell_style = std::string("padding:3px 8px; background-color:") + ROW_CURRENT +
                         "; border-bottom:1px solid " + BORDER + ";";
        } else {
            background = other_index % 2 == 0 ? ROW_EVEN : ROW_ODD;
            cell_style = "padding:3px 8px; background-color:" + background + ";";
            ++other_index;
        }
        auto cell = [&](const std::string& inner) {
            html += "<td bgcolor=\"" + background + "\" style=\"" + cell_style + "\">" + inner + "</td>";
        };
        std::optional<std::string> href = row.current ? std::nullopt : safe_link(row.url);
        html += "<tr>";
        if (row.current) {
            auto accent = [&](const std::string& v) {
                return std::string("<span style=\"color:") + ACCENT + ";\">" + html_escape(v) + "</span>";
            };
            cell(accent(row.year) + "<span style=\"color:" + MUTED +
                 "; font-size:9px; font-style:italic;\"> (actual)</span>");
            cell(accent(row.medium));
            cell(dr_cell(row.dr));
            if (show_label) cell(accent(row.label));
            if (show_country) cell(accent(row.country));
            if (show_engineer) cell(accent(row.engineer));
        } else {
            const std::string main_link_style =
                std::string("color:") + TEXT + "; text-decoration:none; border-bottom:1px dotted " + BORDER + ";";
            const std::string muted_link_style = std::string("color:") + MUTED + "; text-decoration:none;";
            auto plain_or_link = [&](const std::string& v) {
                return href ? link(*href, v, main_link_style) : html_escape(v);
            };
            // An empty value gets an empty span even when the row has a link, which avoids an
            // anchor with no text.
            auto muted = [&](const std::string& v) {
                if (href && !v.empty()) return link(*href, v, muted_link_style);
                return std::string("<span style=\"color:") + MUTED + ";\">" + html_escape(v) + "</span>";
            };
            cell(plain_or_link(row.year));
            cell(plain_or_link(row.medium));
            cell(dr_cell(row.dr));
            if (show_label) cell(muted(row.label));
            if (show_country) cell(muted(row.country));
            if (show_engineer) cell(muted(row.engineer));
        }
        html += "</tr>";
    }
    html += "</table>";

    // The mean is taken from `pressings`, not `rows`, so the current pressing isn't compared with
    // itself.
    if (current) {
        if (auto sentence = comparisons_sentence(current->dr, pressings)) {
            html += std::string("<div style=\"padding:6px 8px; color:") + MUTED +
                    "; font-size:10px; font-style:italic; border-top:1px solid " + BORDER +
                    "; margin-top:2px;\">" + html_escape(*sentence) + "</div>";
        }
    }

    std::string header = "Otros pressings — ";
    std::string host = url_host(site_url);
    if (auto href = safe_link(site_url))
        header += link(*href, host, std::string("color:") + MUTED + "; text-decoration:none;");
    else
        header += html_escape(host);

    content.visible = true;
    content.header_html = header;
    content.list_html = html;
    return content;
}

}  // namespace pellora
