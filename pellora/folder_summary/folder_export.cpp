/*
 * Turns the rows into the two forms that leave the window. The text form blanks control characters
 * in a copy of the rows, measures the widest cell of each padded column and then writes the lines.
 * The CSV form needs no widths and passes every text field through the shared quoting function.
 */
#include "pellora/folder_summary/folder_export.h"

#include <algorithm>
#include <cstdio>

#include "common/csv_cell.h"
#include "common/terminal_text.h"

namespace pellora {
namespace {

// Characters on screen of UTF-8 text (code points; the names are not
// expected to hold wide or combining characters).
size_t shown_width(std::string_view text) {
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so "ñ", two bytes long,
    // counts as one column.
    return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// Text wider than the column is returned whole. The comparison comes before the subtraction
// because size_t would wrap around below zero.
std::string padded(std::string_view text, size_t width) {
    std::string out(text);
    out.append(width > shown_width(text) ? width - shown_width(text) : 0, ' ');
    return out;
}

std::string number_text(size_t n) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02zu", n);
    return buf;
}

std::string one_line(std::string_view text) { return common::terminal_text(text, common::Controls::blank); }

}  // namespace

std::string folder_text(std::string_view folder_name, const std::vector<FolderRow>& named_rows) {
    // A line break or an escape sequence in a file's name would break the table.
    std::vector<FolderRow> rows = named_rows;
    // Done before measuring, so the widths match what is printed, and the names quoted in the
    // summary sentence are on one line too.
    for (FolderRow& row : rows) row.name = one_line(row.name);
    std::string out = "Resumen dinámico del álbum: " + one_line(folder_name) + "\n\n";
    // The headings set the smallest widths; from row 100 on, the number column grows to three.
    size_t number_w = 2, name_w = shown_width("Track");
    for (size_t i = 0; i < rows.size(); ++i) {
        number_w = std::max(number_w, number_text(i + 1).size());
        name_w = std::max(name_w, shown_width(rows[i].name));
    }
    out += padded("#", number_w) + "  " + padded("Track", name_w) + "  DR\n";
    for (size_t i = 0; i < rows.size(); ++i)
        out += padded(number_text(i + 1), number_w) + "  " + padded(rows[i].name, name_w) + "  DR" + rows[i].dr + "\n";
    if (auto summary = folder_summary(rows)) out += "\n" + summary->first_line + "\n" + summary->sentence + "\n";
    return out;
}

std::string folder_csv(const std::vector<FolderRow>& rows) {
    std::string out = "#,Track,File,DR\r\n";
    for (size_t i = 0; i < rows.size(); ++i)
        out += std::to_string(i + 1) + "," + common::csv::field(rows[i].name) + "," + common::csv::field(rows[i].file) + "," +
               common::csv::field(rows[i].dr) + "\r\n";
    return out;
}

}  // namespace pellora
