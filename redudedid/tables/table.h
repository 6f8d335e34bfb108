// Table writers: a report is described as a sequence of calls (new table,
// head, titles, rows of cells, separator lines, foot) and each writer turns
// the calls into the markup of one format. The writers are pure: they only
// collect text, `write_table` hands it back.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace redudedid {

// One cell value: absent (null), whole number, floating-point value or text.
enum class CellKind { Null, Integer, Real, Text };

class Cell {
public:
    Cell() = default;
    Cell(std::nullptr_t) {}
    Cell(int v) : value_(static_cast<std::int64_t>(v)) {}
    Cell(long v) : value_(static_cast<std::int64_t>(v)) {}
    Cell(long long v) : value_(static_cast<std::int64_t>(v)) {}
    Cell(unsigned v) : value_(static_cast<std::int64_t>(v)) {}
    Cell(double v) : value_(v) {}
    Cell(const char* v) : value_(std::string(v)) {}
    Cell(std::string v) : value_(std::move(v)) {}
    Cell(std::string_view v) : value_(std::string(v)) {}

    CellKind kind() const { return static_cast<CellKind>(value_.index()); }
    std::int64_t integer() const { return std::get<std::int64_t>(value_); }
    double real() const { return std::get<double>(value_); }
    const std::string& text() const { return std::get<std::string>(value_); }

private:
    std::variant<std::monostate, std::int64_t, double, std::string> value_;
};

// The word written for an absent value.
inline constexpr std::string_view kNullCellText = "None";

std::string float_formatter(const Cell& value);    // "%.2f" from 1.0 up, else "%.2E"
std::string string_formatter(const Cell& value);   // the text unchanged
std::string default_formatter(const Cell& value);  // plain text form, kNullCellText for null

// The base writer: collects text and writes no markup of its own.
class Table {
public:
    using Formatter = std::function<std::string(const Cell&)>;

    Table();
    virtual ~Table() = default;

    void init_txt(std::string txt) { prefix_ = std::move(txt); }
    const std::string& get_init_txt() const { return prefix_; }

    virtual void new_table() {}
    virtual void end_table() {}
    // The prefix followed by the collected text.
    virtual std::string write_table() const;
    virtual std::string nl() const { return "\n"; }

    void add_formatter(CellKind kind, Formatter formatter);
    std::string format_element(const Cell& value) const;

    // new_row; per cell new_cell (new_hcell for kind "h"), add_value, end_cell; end_row.
    void append_row(const std::vector<Cell>& cells, std::string_view kind = "d");

    int col_cnt() const { return col_cnt_; }
    virtual void set_col_cnt(int n) { col_cnt_ = n; }

    virtual void append_separator_line() {}
    virtual void append_closing_line() {}
    virtual void append_empty_line();
    virtual void add_title(const std::string& title) { (void)title; }
    virtual void add_value(const Cell& value) { str_ += format_element(value); }
    // Text from outside (tags, file and folder names) made inert for this
    // format before it goes into a title or a cell. Every format gets its
    // control characters as blanks (a line break, carriage return or tab in
    // a name would break a row of every format, an escape sequence would
    // reach the terminal of whoever reads the report); a format with markup
    // also neutralises its markup.
    virtual std::string outside_text(const std::string& text) const;

    virtual void new_head() {}
    virtual void end_head() {}
    virtual void new_tbody() {}
    virtual void end_tbody() {}
    virtual void new_foot() {}
    virtual void end_foot() {}
    virtual void new_row() {}
    virtual void end_row() {}
    virtual void new_cell() {}
    virtual void end_cell() {}
    virtual void new_hcell() { new_cell(); }
    virtual void end_hcell() { end_cell(); }
    virtual void new_bold() {}
    virtual void end_bold() {}

protected:
    std::string str_;

private:
    std::string prefix_;
    int col_cnt_ = 5;
    std::map<CellKind, Formatter> formatters_;
};

// Plain text: cells end with a tab, rows with a line feed.
class TextTable : public Table {
public:
    void new_table() override { str_.clear(); }
    void end_table() override { str_ += nl(); }
    void end_row() override { str_ += nl(); }
    void end_cell() override { str_ += "\t"; }
    void add_title(const std::string& title) override { str_ += title + nl(); }
    void append_separator_line() override;
    void append_closing_line() override;
    void append_empty_line() override;
};

// In outside text, a "[" that could open or close a tag ("[/td]", "[url=",
// "[b]") gets a zero-width space after it: the text reads the same, and no
// forum takes it for a tag.
class BBcodeTable : public Table {
public:
    void new_table() override;
    void end_table() override;
    void new_row() override;
    void end_row() override;
    void new_cell() override { str_ += " [td]"; }
    void end_cell() override { str_ += "[/td]"; }
    void new_bold() override { str_ += "[b]"; }
    void end_bold() override { str_ += "[/b]"; }
    void add_title(const std::string& title) override;
    void append_separator_line() override;
    void append_closing_line() override;
    std::string outside_text(const std::string& text) const override;
};

// Cell texts and titles are written with "&", "<" and ">" escaped, so no
// tag or album name can add markup or script to a report.
class HtmlTable : public Table {
public:
    void new_table() override;
    void end_table() override;
    void new_head() override;
    void end_head() override;
    void new_tbody() override;
    void end_tbody() override;
    void new_foot() override;
    void end_foot() override;
    void new_row() override;
    void end_row() override;
    void new_cell() override { str_ += " <td>"; }
    void end_cell() override { str_ += "</td>"; }
    void new_hcell() override { str_ += " <th>"; }
    void end_hcell() override { str_ += "</th>"; }
    void new_bold() override { str_ += "<b>"; }
    void end_bold() override { str_ += "</b>"; }
    void add_title(const std::string& title) override;
    void add_value(const Cell& value) override;

private:
    void wrap(std::string_view tag);
};

// Outside text that holds wiki markup goes inside <nowiki>...</nowiki>: the
// characters of links, templates, cells, tags, entities, signatures, bold
// and italics, and also what the wiki turns into markup by itself: bare
// links ("https://...", "mailto:..."), magic links ("ISBN 0..."), and
// behaviour switches ("__NOTOC__").
class MediaWikiTable : public Table {
public:
    void new_table() override;
    void end_table() override { str_ += "|}" + nl(); }
    void new_row() override { str_ += "|-" + nl(); }
    void end_row() override { str_ += nl(); }
    void new_cell() override { str_ += "||"; }
    void new_bold() override { str_ += "'''"; }
    void end_bold() override { str_ += "'''"; }
    void add_title(const std::string& title) override;
    std::string outside_text(const std::string& text) const override;
};


// One row of the ExtendedTextTable's model.
struct row {
    std::vector<std::string> row;
    std::size_t cursor = 0;
    std::vector<std::size_t> inds;
    std::string rclass = "b";
    std::string type;
    std::vector<std::string> cell_type;

    void set_type(std::string t) { type = std::move(t); }
    void set_rclass(std::string c) { rclass = std::move(c); }
    void set_row() { type = "r"; }
    void set_head() { rclass = "h"; }
    void set_body() { rclass = "b"; }
    void set_foot() { rclass = "f"; }
    void set_title() { type = "t"; }
    void set_separator_line() { type = "sl"; }
    void set_closing_line() { type = "cl"; }
    bool is_row() const { return type == "r"; }
    bool is_head() const { return rclass == "h"; }
    bool is_body() const { return rclass == "b"; }
    bool is_foot() const { return rclass == "f"; }
    bool is_title() const { return type == "t"; }
    bool is_separator_line() const { return type == "sl"; }
    bool is_closing_line() const { return type == "cl"; }
};

// Keeps the rows and writes them at the end as plain text with aligned
// columns. A data row whose cell count is not the column count throws
// std::runtime_error("_update_col_sz : Row model: Not Allowed ").
class ExtendedTextTable : public Table {
public:
    void new_table() override;
    std::string write_table() const override;
    void set_col_cnt(int n) override;

    void new_head() override { part_ = "h"; }
    void end_head() override { part_ = "b"; }
    void new_tbody() override { part_ = "b"; }
    void end_tbody() override { part_ = "b"; }
    void new_foot() override { part_ = "f"; }
    void end_foot() override { part_ = "b"; }

    void add_title(const std::string& title) override;
    void append_separator_line() override;
    void append_closing_line() override;
    void append_empty_line() override;
    void new_row() override;
    void end_row() override { update_col_sz(); }
    void new_cell() override { open_cell("c"); }
    void new_hcell() override { open_cell("h"); }
    void end_cell() override;
    void end_hcell() override { end_cell(); }
    void add_value(const Cell& value) override;

    const std::vector<row>& rows() const { return rows_; }
    const std::vector<std::size_t>& col_widths() const { return widths_; }
    // Sum of the column widths plus three characters a column.
    std::size_t row_length() const;

private:
    row& push(std::string type);
    void open_cell(const std::string& cell_type);
    void update_col_sz();

    std::vector<row> rows_;
    std::vector<std::size_t> widths_ = std::vector<std::size_t>(5, 0);
    std::string part_ = "b";
};

}  // namespace redudedid
