/*
 * Turns album rows into Spanish text for a person at a terminal: one block per album and a
 * one-line tally. Names, folders, formats and evidence go through safe() before printing, while
 * the layout around them is written directly. The tally leaves a reviewed album out of the
 * suspicious and better counts but still counts its errors.
 */
#include "collection/exports/terminal_report.h"

#include "common/terminal_text.h"
#include "common/text.h"

namespace collection {

namespace {

std::string safe(const std::string& text) { return common::terminal_text(text); }

std::string counted(long long n, const char* one, const char* many) {
    return spanish_count(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string spanish_count(long long n) {
    const std::string digits = std::to_string(n < 0 ? -n : n);
    std::string out;
    const std::size_t size = digits.size();
    for (std::size_t i = 0; i < size; ++i) {
        // Digits are grouped from the right: 1234567 has seven, so dots go before indexes 1 and 4,
        // giving 1.234.567. The i > 0 test keeps 123456 from starting with a dot.
        if (i > 0 && (size - i) % 3 == 0) out += '.';
        out += digits[i];
    }
    return n < 0 ? "-" + out : out;
}

std::string summary_line(const std::vector<AlbumRow>& albums) {
    long long suspicious = 0, better = 0, errors = 0;
    for (const AlbumRow& a : albums) {
        if (!a.reviewed && is_suspicious(a)) ++suspicious;
        if (!a.reviewed && a.has_flag("better_pressing")) ++better;
        if (a.has_flag("error")) ++errors;
    }
    return counted(static_cast<long long>(albums.size()), "álbum", "álbumes") + ", " +
           counted(suspicious, "sospechoso", "sospechosos") + ", " + spanish_count(better) +
           " con una edición mejor conocida, " + counted(errors, "error", "errores");
}

void write_attention(std::ostream& out, const std::vector<AlbumRow>& albums) {
    for (const AlbumRow& a : albums) {
        if (!a.needs_attention()) continue;
        // A missing artist or album shows as ?, and a missing year drops its brackets.
        std::string title = a.artist.value_or("?") + " — " + a.album.value_or("?");
        if (a.year) title += " (" + *a.year + ")";
        out << safe(title);
        if (a.album_dr) out << "  DR" << *a.album_dr;
        if (!a.format.empty()) out << "  " << safe(a.format);
        out << "\n    " << safe(a.folder) << "\n";
        for (const auto& e : a.evidence) out << "    · " << safe(e) << "\n";
    }
    out.flush();
}

}  // namespace collection
