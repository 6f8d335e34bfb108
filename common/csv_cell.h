// Cells of the CSV files the project writes.
//
// Spreadsheets run a cell that begins with "=", "+", "-" or "@" as a
// formula, and some do so after a leading tab or carriage return too, so a
// tag or a file name in such a cell could start a command or send data away
// when the file is opened. Such a cell gets a leading apostrophe, which
// spreadsheets show as text. A cell that is wholly a number ("-12",
// "-0.10", "+1.5E-03") is left alone: a spreadsheet reads it as that number,
// and it cannot hold a formula.
#pragma once

#include <string>
#include <string_view>

namespace common::csv {

// The cell's text with an apostrophe in front when a spreadsheet would run
// it as a formula; otherwise unchanged.
std::string neutralised_cell(std::string_view value);

// One CSV field (RFC 4180) of any text: neutralised as above, then quoted
// when it holds a comma, a quote or a line break, quotes doubled.
std::string field(std::string_view value);

}  // namespace common::csv
