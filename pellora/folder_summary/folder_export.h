// The folder DR summary as the user takes it away: plain text (clipboard,
// ".txt") or CSV (".csv", RFC 4180: a header row, fields quoted when they
// hold a comma, a quote or a line break, quotes doubled, CRLF line ends).
// Names come from the files: in the text their control characters are
// blanks, so none breaks a row; in the CSV a name that a spreadsheet would
// run as a formula is written as text (common/csv_cell.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "pellora/folder_summary/folder_summary.h"

namespace pellora {

// "Resumen dinámico del álbum: NAME", the table in aligned columns and, once
// there is one, the summary's two lines.
std::string folder_text(std::string_view folder_name, const std::vector<FolderRow>& rows);

// Header "#,Track,File,DR", then one row per track: number from 1, display
// name, file name, DR digits or "NA".
std::string folder_csv(const std::vector<FolderRow>& rows);

}  // namespace pellora
