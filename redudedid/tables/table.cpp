/*
 * Turns a sequence of layout calls into plain text, BBcode, HTML, wiki markup or an aligned text
 * table. append_row drives the virtual row and cell hooks, and add_value puts the cell through the
 * formatter for its kind. The markup writers append to the shared str_ as calls arrive, whereas
 * ExtendedTextTable stores rows and builds its text in write_table, because a later row can still
 * widen a column. The column count has to be set before titles and separator lines, which read it
 * in the markup writers.
 */
#include "redudedid/tables/table.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>

#include "common/pattern.h"
#include "common/terminal_text.h"
#include "common/text.h"

namespace redudedid {

namespace {

using common::text::format_number;

// Length in characters (code points) of UTF-8 text, so that names with
// accents line up like plain ones.
std::size_t text_length(const std::string& s) {
    // UTF-8 continuation bytes have 10 as their top bits and are skipped, so "é" (0xC3 0xA9)
    // counts as one character.
    std::size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

}  // namespace

std::string float_formatter(const Cell& value) {
    const double v = value.real();
    // The absolute value picks the format, so -2.5 gives "-2.50", while 0.5 gives "5.00E-01" and
    // zero also takes the exponent form.
    return std::fabs(v) >= 1.0 ? format_number("%.2f", v) : format_number("%.2E", v);
}

std::string string_formatter(const Cell& value) { return value.text(); }

std::string default_formatter(const Cell& value) {
    switch (value.kind()) {
        case CellKind::Null: return std::string(kNullCellText);
        case CellKind::Integer: return std::to_string(value.integer());
        case CellKind::Real: return format_number("%g", value.real());
        case CellKind::Text: return value.text();
    }
    return {};
}

// ---- Table -----------------------------------------------------------------

Table::Table() {
    // Null and Integer get no entry here, so format_element sends them to default_formatter until
    // add_formatter supplies one.
    formatters_[CellKind::Real] = float_formatter;
    formatters_[CellKind::Text] = string_formatter;
}

std::string Table::write_table() const { return prefix_ + str_; }

std::string Table::outside_text(const std::string& text) const {
    return common::terminal_text(text, common::Controls::blank);
}

void Table::add_formatter(CellKind kind, Formatter formatter) {
    formatters_[kind] = std::move(formatter);
}

std::string Table::format_element(const Cell& value) const {
    auto it = formatters_.find(value.kind());
    // An empty function counts as no formatter; calling it would throw std::bad_function_call.
    if (it != formatters_.end() && it->second) return it->second(value);
    return default_formatter(value);
}

void Table::append_row(const std::vector<Cell>& cells, std::string_view kind) {
    // Any kind other than "h" produces data cells.
    const bool head = kind == "h";
    new_row();
    for (const Cell& cell : cells) {
        if (head) new_hcell(); else new_cell();
        add_value(cell);
        if (head) end_hcell(); else end_cell();
    }
    end_row();
}

void Table::append_empty_line() {
    // The cast to an unsigned size would turn a negative column count into a huge one, so it is
    // raised to 0 first.
    append_row(std::vector<Cell>(static_cast<std::size_t>(std::max(col_cnt_, 0)), Cell("")));
}

// ---- TextTable -------------------------------------------------------------

void TextTable::append_separator_line() { append_row({Cell(std::string(94, '-'))}); }
// The line is a single cell whatever the column count, and being written through append_row it
// ends with a tab and a line feed.
void TextTable::append_closing_line() { append_row({Cell(std::string(94, '='))}); }
void TextTable::append_empty_line() { append_row({Cell("")}); }

// ---- BBcodeTable -----------------------------------------------------------

void BBcodeTable::new_table() { str_ = "[table]" + nl(); }
void BBcodeTable::end_table() { str_ += nl() + "[/table]" + nl(); }
void BBcodeTable::new_row() { str_ += nl() + "[tr]" + nl(); }
void BBcodeTable::end_row() { str_ += nl() + "[/tr]" + nl(); }

void BBcodeTable::add_title(const std::string& title) {
    str_ += nl() + "[tr]" + nl();
    // The title cell spans the column count as it stands now; a later set_col_cnt does not change
    // text already written.
    str_ += " [td  colspan=" + std::to_string(col_cnt()) + "] " + title + " [/td] ";
    str_ += nl() + "[/tr]" + nl();
}

void BBcodeTable::append_separator_line() {
    // Every column gets its own cell of dashes, which keeps the row as wide as the data rows.
    append_row(std::vector<Cell>(static_cast<std::size_t>(std::max(col_cnt(), 0)), Cell(std::string(12, '-'))));
}

void BBcodeTable::append_closing_line() {
    append_row(std::vector<Cell>(static_cast<std::size_t>(std::max(col_cnt(), 0)), Cell(std::string(12, '='))));
}

std::string BBcodeTable::outside_text(const std::string& text) const {
    // Control characters are blanked first, so the scan below sees the characters that will really
    // stand next to each other.
    const std::string plain = Table::outside_text(text);
    std::string out;
    out.reserve(plain.size());
    for (std::size_t i = 0; i < plain.size(); ++i) {
        out += plain[i];
        if (plain[i] != '[' || i + 1 >= plain.size()) continue;
        // A tag name, a closing tag or a list item may follow.
        const char next = plain[i + 1];
        // "[Live]" gets the zero-width space, but "[2001]" stays as it is because a digit does not
        // start a tag here.
        const bool tag_like = next == '/' || next == '*' || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z');
        if (tag_like) out += "\u200B";
    }
    return out;
}

// ---- HtmlTable -------------------------------------------------------------

void HtmlTable::new_table() { str_ = "<table>" + nl(); }
void HtmlTable::end_table() { str_ += nl() + "</table>" + nl(); }
void HtmlTable::wrap(std::string_view tag) { str_ += nl() + std::string(tag) + nl(); }
void HtmlTable::new_head() { wrap("<thead>"); }
void HtmlTable::end_head() { wrap("</thead>"); }
void HtmlTable::new_tbody() { wrap("<tbody>"); }
void HtmlTable::end_tbody() { wrap("</tbody>"); }
void HtmlTable::new_foot() { wrap("<tfoot>"); }
void HtmlTable::end_foot() { wrap("</tfoot>"); }
void HtmlTable::new_row() { wrap("<tr>"); }
void HtmlTable::end_row() { wrap("</tr>"); }

void HtmlTable::add_title(const std::string& title) {
    str_ += nl() + "<tr>" + nl();
    str_ += " <th colspan=\"" + std::to_string(col_cnt()) + "\" > " + common::text::html_escape(title) + "</th>";
    str_ += nl() + "</tr>" + nl();
}

// Escaping comes after formatting, so the output of custom formatters is covered too. outside_text
// keeps its base form for HTML; escaping there as well would show "&amp;" to the reader.
void HtmlTable::add_value(const Cell& value) { str_ += common::text::html_escape(format_element(value)); }

// ---- MediaWikiTable --------------------------------------------------------

void MediaWikiTable::new_table() { str_ = "{| " + nl(); }

void MediaWikiTable::add_title(const std::string& title) {
    str_ += "|-" + nl();
    str_ += "!align=\"left\" colspan=\"" + std::to_string(col_cnt()) + "\" | " + title + nl();
}

namespace {

// What the wiki makes markup of without any markup character: bare links of
// its default protocols, magic links and double-underscore behaviour switches.
bool wiki_makes_markup_of(const std::string& text) {
    // The pattern is built once, on first use. It ignores case and may match ordinary words:
    // "Breaking News: Live" contains "news:" and is wrapped, which leaves its visible text
    // unchanged.
    static const common::Pattern kAutomatic(
        R"(://|\b(?:bitcoin|geo|magnet|mailto|matrix|news|sips?|sms|tel|urn|xmpp):|\b(?:ISBN|RFC|PMID)\s|__)",
        /*ignore_case=*/true);
    try {
        return kAutomatic.search(text).has_value();
    } catch (const std::invalid_argument&) {
        return true;  // not UTF-8: nowiki costs nothing
    }
}

}  // namespace

std::string MediaWikiTable::outside_text(const std::string& text_in) const {
    const std::string text = Table::outside_text(text_in);
    // Characters that start links, templates, cells, tags, entities,
    // signatures, bold or italics.
    static constexpr std::string_view kMarkup = "[]{}|<>&'~=";
    // These count only as the first character: "#1 Hits" is wrapped, "Vol. #1" is not.
    static constexpr std::string_view kLineStart = "*#:;!-";
    const bool plain = text.find_first_of(kMarkup) == std::string::npos &&
                       (text.empty() || kLineStart.find(text.front()) == std::string_view::npos) &&
                       !wiki_makes_markup_of(text);
    if (plain) return text;
    // Inside nowiki only "<" (which could close it early) and "&" (entities
    // are still read there) need a reference.
    std::string inner;
    // "R&B" becomes "<nowiki>R&amp;B</nowiki>", and a "</nowiki>" inside the text starts with
    // "&lt;" and so cannot end the wrapper.
    for (char c : text) {
        if (c == '<') inner += "&lt;";
        else if (c == '&') inner += "&amp;";
        else inner += c;
    }
    return "<nowiki>" + inner + "</nowiki>";
}

// ---- ExtendedTextTable -----------------------------------------------------

void ExtendedTextTable::new_table() {
    // Rows and widths start afresh, but the column count is kept from before.
    rows_.clear();
    widths_.assign(static_cast<std::size_t>(std::max(col_cnt(), 0)), 0);
}

void ExtendedTextTable::set_col_cnt(int n) {
    Table::set_col_cnt(n);
    // Surviving columns keep their widths and new ones start at 0. Rows already stored are not
    // changed; the next data row must match the new count.
    widths_.resize(static_cast<std::size_t>(std::max(n, 0)), 0);
}

std::size_t ExtendedTextTable::row_length() const {
    std::size_t len = 0;
    for (std::size_t w : widths_) len += w;
    // With widths 5 and 7 this gives 18. write_table then draws a blank and 16 "=" characters, 17
    // in all, as long as a two-column row.
    return len + 3 * widths_.size();
}

// Stores a row of the given type, stamped with the current table part. The returned reference
// holds only until the next push, which may move the vector's elements.
row& ExtendedTextTable::push(std::string type) {
    row r;
    r.set_type(std::move(type));
    r.set_rclass(part_);
    rows_.push_back(std::move(r));
    return rows_.back();
}

void ExtendedTextTable::add_title(const std::string& title) {
    push("t").row.push_back(title);
    update_col_sz();
}

void ExtendedTextTable::append_separator_line() { push("sl"); }
// Lines are stored without text because their length depends on the final column widths.
void ExtendedTextTable::append_closing_line() { push("cl"); }

void ExtendedTextTable::append_empty_line() {
    // One empty text per column is needed to pass the cell count check in update_col_sz.
    push("r").row.assign(widths_.size(), std::string());
    update_col_sz();
}

void ExtendedTextTable::new_row() { push("r"); }

void ExtendedTextTable::open_cell(const std::string& cell_type) {
    if (rows_.empty()) new_row();
    row& r = rows_.back();
    // The cell goes in at the cursor, which end_cell moves on: the first cell opens at 0, the next
    // at 1. Without end_cell the next cell would be inserted in front of the current one.
    const std::size_t at = std::min(r.cursor, r.row.size());
    r.row.insert(r.row.begin() + static_cast<std::ptrdiff_t>(at), std::string());
    r.cell_type.insert(r.cell_type.begin() + static_cast<std::ptrdiff_t>(std::min(at, r.cell_type.size())), cell_type);
    r.inds.push_back(r.cursor);
}

void ExtendedTextTable::add_value(const Cell& value) {
    // A value without an open cell gets a data cell of its own, which also keeps the size - 1
    // below from wrapping around.
    if (rows_.empty() || rows_.back().row.empty()) open_cell("c");
    row& r = rows_.back();
    // After end_cell the cursor is past the last cell, so a further value replaces that cell's
    // text.
    const std::size_t at = std::min(r.cursor, r.row.size() - 1);
    // The formatted text is stored, since column widths are measured on what will be printed.
    r.row[at] = format_element(value);
}

void ExtendedTextTable::end_cell() {
    if (!rows_.empty()) ++rows_.back().cursor;
}

void ExtendedTextTable::update_col_sz() {
    if (rows_.empty()) return;
    const row& last = rows_.back();
    if (last.is_row()) {
        // Runs at end_row, when the cells are complete; a row of 4 cells in a table of 5 columns
        // throws.
        if (last.row.size() != widths_.size())
            throw std::runtime_error("_update_col_sz : Row model: Not Allowed ");
        for (std::size_t i = 0; i < widths_.size(); ++i)
            widths_[i] = std::max(widths_[i], text_length(last.row[i]));
    } else if (last.is_title() && !widths_.empty()) {
        // The columns grow, one character at a time from the first and
        // wrapping around, by as much as a full row is longer than the title;
        // a title at least as long as a row leaves them as they are.
        const std::size_t title_len = text_length(last.row.front());
        const std::size_t len = row_length();
        // Widths 3 and 4 give a row length of 13; a title of 10 characters leaves 3 to hand out,
        // to the first, second and first column, making 5 and 5.
        for (std::size_t d = len > title_len ? len - title_len : 0, i = 0; d > 0; --d, i = (i + 1) % widths_.size())
            ++widths_[i];
    }
}

std::string ExtendedTextTable::write_table() const {
    std::string out;
    // Computed once here, when the widths are final, so earlier lines match rows added after them.
    const std::size_t len = row_length();
    for (const row& r : rows_) {
        if (r.is_title()) {
            out += " " + (r.row.empty() ? std::string() : r.row.front()) + nl();
        } else if (r.is_row()) {
            out += " ";
            for (std::size_t i = 0; i < r.row.size(); ++i) {
                // A stored row may have more cells than there are columns if the count was lowered
                // later; the extra cells are written without padding.
                const std::size_t w = i < widths_.size() ? widths_[i] : 0;
                const std::size_t l = text_length(r.row[i]);
                // Padding is counted in characters, not bytes, and an overlong text gets none
                // rather than an unsigned underflow.
                out += " " + r.row[i] + std::string(w > l ? w - l : 0, ' ') + " ";
            }
            out += nl();
        } else if (r.is_separator_line() || r.is_closing_line()) {
            out += " " + std::string(len >= 2 ? len - 2 : 0, '=') + nl();
        }
    }
    return get_init_txt() + out;
}

}  // namespace redudedid
