// Pure rules of the folder DR summary: display names of the tracks, the
// track table and the closing summary with its consistency sentence.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pellora {

struct FolderRow {
    std::string name;  // display name (plain text)
    std::string dr;    // digits or "NA"
    std::string file;  // the file's own name, when known
};

// "01 - Artist - Title.flac" -> "Title", "03. Song.flac" -> "Song".
std::string clean_track_name(std::string_view file_name);

// The track table as rich text; names are escaped.
std::string folder_table_html(const std::vector<FolderRow>& rows);

struct FolderSummary {
    std::string first_line;       // the same as plain text
    std::string first_line_html;  // "DR promedio: 12  (rango DR12–DR13, 3 tracks)"
    std::string sentence;         // plain text
};

// Nothing when no row holds a measured DR.
std::optional<FolderSummary> folder_summary(const std::vector<FolderRow>& rows);

// The summary label's rich text: first line, line break, sentence.
std::string folder_summary_html(const FolderSummary& summary);

}  // namespace pellora
