// The HTML page: one self-contained file (no outside resources) with a
// triage table, worst first. Its script sorts and filters the rows from the
// page's address fragment ("#sort=dr&filter=suspicious&q=beatles") and from
// the header and buttons, which write that fragment. Every outside text is
// escaped where it is written here; the script reads only data attributes
// and never builds markup from them.
#include "collection/collection.h"
#include "common/text.h"

namespace collection {

namespace {

// Quotes are escaped too, because the same helper serves both element text and double-quoted
// attribute values.
std::string esc(std::string_view text) { return common::text::html_escape(text, common::text::Quotes::escape); }
// An absent text becomes an empty one. The explicit string_view picks the overload above.
std::string esc(const std::optional<std::string>& text) { return text ? esc(std::string_view(*text)) : std::string(); }
// Needed for plain strings: a std::string converts equally well to string_view and to
// optional<string>, so without this overload such calls would be ambiguous.
std::string esc(const std::string& text) { return esc(std::string_view(text)); }

// For the visible cells only: a dash when absent, otherwise a decimal comma as Spanish writes it.
// With "%+.1f", -9.34 shows as "-9,3" and 0.42 as "+0,4".
std::string figure(const std::optional<double>& v, const char* format) {
    if (!v) return "—";
    std::string s = common::text::format_number(format, *v);
    for (char& c : s)
        if (c == '.') c = ',';
    return s;
}

// Everything up to the heading; write_html adds the rest of the body. The content policy blocks
// all loading and allows only inline style and script, so an image, font or outside stylesheet
// added later would not load unless the policy changes too. The badge classes are the flag names
// as write_html prints them; a flag without its own rule gets the grey of .badge. The raw string
// ends at the first parenthesis followed by a double quote, so the page text must not contain that
// pair.
const char* const kHead = R"(<!DOCTYPE html>
<html lang="es">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<meta http-equiv="Content-Security-Policy" content="default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'">
<title>Pellora · Colección</title>
<style>
body { font: 14px/1.4 system-ui, sans-serif; margin: 1.5em; color: #222; background: #fafafa; }
h1 { font-size: 1.3em; margin: 0 0 .3em; }
#summary { color: #555; margin-bottom: 1em; }
#controls { margin-bottom: .8em; display: flex; gap: .4em; flex-wrap: wrap; align-items: center; }
#controls button { border: 1px solid #bbb; background: #fff; border-radius: 4px; padding: .25em .7em; cursor: pointer; }
#controls button[aria-pressed="true"] { background: #2b6cb0; color: #fff; border-color: #2b6cb0; }
#q { padding: .25em .5em; min-width: 16em; }
table { border-collapse: collapse; width: 100%; background: #fff; }
th, td { border-bottom: 1px solid #e3e3e3; padding: .35em .5em; text-align: left; vertical-align: top; }
th { cursor: pointer; user-select: none; background: #f0f0f0; position: sticky; top: 0; }
th[data-dir="asc"]::after { content: " ▲"; }
th[data-dir="desc"]::after { content: " ▼"; }
td.num { text-align: right; font-variant-numeric: tabular-nums; white-space: nowrap; }
.folder { color: #666; font-size: .85em; word-break: break-all; }
.evidence { margin: 0; padding-left: 1.1em; color: #444; font-size: .9em; }
.badge { display: inline-block; border-radius: 3px; padding: 0 .4em; font-size: .85em; color: #fff; background: #888; }
.badge.lossy, .badge.error { background: #c53030; }
.badge.upsampled { background: #dd6b20; }
.badge.padded { background: #b7791f; }
.badge.better_pressing { background: #2b6cb0; }
.badge.reviewed { background: #38a169; }
tr[hidden] { display: none; }
</style>
</head>
<body>
<h1>Colección</h1>
)";

// The address fragment holds the whole state. A click or typing calls go(), which rewrites the
// fragment; the hashchange event then runs apply(), which reads it back, reorders the rows and
// hides those that do not match. Numeric columns compare as numbers, so DR 9 sorts below DR 12,
// and rows without a figure go last in both directions. Ties keep the order in which the rows were
// written. The suspicious, better-pressing and attention filters leave out reviewed albums; the
// errors filter keeps them. Clicking the sorted header again flips its direction.
const char* const kScript = R"(<script>
(function () {
  'use strict';
  var body = document.body;
  window.addEventListener('error', function (e) {
    body.setAttribute('data-script-error', String(e.message || 'error'));
  });
  var table = document.getElementById('albums');
  var tbody = table.tBodies[0];
  var rows = Array.prototype.slice.call(tbody.rows);
  var numeric = { severity: true, dr: true, lufs: true, tp: true, year: true };
  var defaults = { severity: 'desc' };
  function state() {
    var s = { sort: 'severity', order: '', filter: 'all', q: '' };
    var hash = window.location.hash.replace(/^#/, '');
    hash.split('&').forEach(function (part) {
      var i = part.indexOf('=');
      if (i < 0) return;
      var key = decodeURIComponent(part.slice(0, i));
      var value = decodeURIComponent(part.slice(i + 1).replace(/\+/g, ' '));
      if (key in s) s[key] = value;
    });
    if (!s.order) s.order = defaults[s.sort] || 'asc';
    return s;
  }
  function key(row, sort) {
    var v = row.getAttribute('data-' + sort);
    if (numeric[sort]) {
      var n = parseFloat(v);
      return isNaN(n) ? null : n;
    }
    return (v || '').toLowerCase();
  }
  function compare(sort, order) {
    return function (a, b) {
      var x = key(a, sort), y = key(b, sort);
      if (x === null && y === null) return a._order - b._order;
      if (x === null) return 1;
      if (y === null) return -1;
      var c = x < y ? -1 : x > y ? 1 : 0;
      if (order === 'desc') c = -c;
      return c || a._order - b._order;
    };
  }
  function shown(row, s) {
    var flags = ' ' + (row.getAttribute('data-flags') || '') + ' ';
    var reviewed = row.getAttribute('data-reviewed') === '1';
    var ok = true;
    if (s.filter === 'suspicious') ok = !reviewed && /( upsampled | padded | lossy )/.test(flags);
    else if (s.filter === 'better-pressing') ok = !reviewed && flags.indexOf(' better_pressing ') >= 0;
    else if (s.filter === 'errors') ok = flags.indexOf(' error ') >= 0;
    else if (s.filter === 'reviewed') ok = reviewed;
    else if (s.filter === 'attention') ok = !reviewed && flags.trim() !== '';
    if (ok && s.q) ok = (row.getAttribute('data-search') || '').toLowerCase().indexOf(s.q.toLowerCase()) >= 0;
    return ok;
  }
  function apply() {
    var s = state();
    rows.slice().sort(compare(s.sort, s.order)).forEach(function (row) { tbody.appendChild(row); });
    var visible = 0;
    rows.forEach(function (row) {
      var show = shown(row, s);
      if (show) { row.removeAttribute('hidden'); visible++; } else { row.setAttribute('hidden', ''); }
    });
    Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th) {
      if (th.getAttribute('data-sort') === s.sort) th.setAttribute('data-dir', s.order); else th.removeAttribute('data-dir');
    });
    Array.prototype.forEach.call(document.querySelectorAll('#controls button'), function (b) {
      b.setAttribute('aria-pressed', b.getAttribute('data-filter') === s.filter ? 'true' : 'false');
    });
    var q = document.getElementById('q');
    if (q.value !== s.q) q.value = s.q;
    document.getElementById('shown').textContent = String(visible);
  }
  function go(change) {
    var s = state();
    for (var k in change) s[k] = change[k];
    var parts = ['sort=' + encodeURIComponent(s.sort), 'order=' + encodeURIComponent(s.order),
                 'filter=' + encodeURIComponent(s.filter)];
    if (s.q) parts.push('q=' + encodeURIComponent(s.q));
    window.location.hash = parts.join('&');
  }
  rows.forEach(function (row, i) { row._order = i; });
  Array.prototype.forEach.call(table.tHead.rows[0].cells, function (th) {
    var sort = th.getAttribute('data-sort');
    if (!sort) return;
    th.addEventListener('click', function () {
      var s = state();
      var order = s.sort === sort ? (s.order === 'asc' ? 'desc' : 'asc') : (defaults[sort] || 'asc');
      go({ sort: sort, order: order });
    });
  });
  Array.prototype.forEach.call(document.querySelectorAll('#controls button'), function (b) {
    b.addEventListener('click', function () { go({ filter: b.getAttribute('data-filter') }); });
  });
  document.getElementById('q').addEventListener('input', function (e) { go({ q: e.target.value }); });
  window.addEventListener('hashchange', apply);
  apply();
  body.setAttribute('data-ready', '1');
})();
</script>
)";

}  // namespace

// Rows are written in the order given, and the script uses that order to break ties, so the caller
// passes the albums worst first. The element ids and data attributes written here are the ones the
// script looks up: rename them in both places.
void write_html(std::ostream& out, const std::vector<AlbumRow>& albums) {
    out << kHead;
    // The summary counts all the albums given and stays fixed. Only the number inside the "shown"
    // span changes, rewritten by the script each time it filters.
    out << "<p id=\"summary\">" << esc(summary_line(albums)) << " · <span id=\"shown\">" << albums.size()
        << "</span> mostrados</p>\n";
    // Each data-filter value is compared with the names in the script's shown(). "all" has no
    // branch there, and neither would a misspelt name, so both let every row through to the text
    // search.
    out << "<div id=\"controls\">"
           "<button type=\"button\" data-filter=\"all\">Todos</button>"
           "<button type=\"button\" data-filter=\"attention\">Requieren atención</button>"
           "<button type=\"button\" data-filter=\"suspicious\">Sospechosos</button>"
           "<button type=\"button\" data-filter=\"better-pressing\">Edición mejor conocida</button>"
           "<button type=\"button\" data-filter=\"errors\">Errores</button>"
           "<button type=\"button\" data-filter=\"reviewed\">Revisados</button>"
           "<input id=\"q\" type=\"search\" placeholder=\"Buscar artista, álbum o carpeta\" aria-label=\"Buscar\">"
           "</div>\n";
    // Each data-sort names the row attribute to sort by: "tp" reads data-tp. A new numeric column
    // must also be listed in the script's `numeric`, or it would sort as text. The last header has
    // no data-sort, so it gets no click handler.
    out << "<table id=\"albums\"><thead><tr>"
           "<th data-sort=\"severity\">Gravedad</th><th data-sort=\"artist\">Artista</th>"
           "<th data-sort=\"album\">Álbum</th><th data-sort=\"year\">Año</th><th data-sort=\"format\">Formato</th>"
           "<th data-sort=\"dr\">DR</th><th data-sort=\"lufs\">LUFS</th><th data-sort=\"tp\">True peak</th>"
           "<th>Veredicto y motivos</th></tr></thead>\n<tbody>\n";
    for (const AlbumRow& a : albums) {
        // Separated by spaces because the script puts a space at each end and looks for whole
        // names: "lossy error" becomes " lossy error ", in which " error " is found.
        std::string flags;
        for (const auto& f : a.flags) flags += (flags.empty() ? "" : " ") + f;
        // These attributes are what the script sorts and filters by, apart from the visible cells.
        // Figures keep the decimal point here, since parseFloat would read "-9,3" as -9, and an
        // absent one is left empty, which the script takes as no figure. The search text joins
        // artist, album and folder with spaces, so a query such as "nina live" can match across
        // artist and album.
        out << "<tr data-folder=\"" << esc(a.folder) << "\" data-severity=\"" << a.severity << "\" data-artist=\""
            << esc(a.artist) << "\" data-album=\"" << esc(a.album) << "\" data-year=\"" << esc(a.year)
            << "\" data-format=\"" << esc(a.format) << "\" data-dr=\"" << (a.album_dr ? std::to_string(*a.album_dr) : "")
            << "\" data-lufs=\"" << (a.lufs ? common::text::format_number("%.1f", *a.lufs) : "") << "\" data-tp=\""
            << (a.true_peak ? common::text::format_number("%.1f", *a.true_peak) : "") << "\" data-flags=\"" << esc(flags)
            << "\" data-reviewed=\"" << (a.reviewed ? 1 : 0) << "\" data-search=\""
            << esc(a.artist.value_or("") + " " + a.album.value_or("") + " " + a.folder) << "\">";
        out << "<td class=\"num\">" << a.severity << "</td>";
        out << "<td>" << esc(a.artist) << "</td>";
        out << "<td>" << esc(a.album) << "<div class=\"folder\">" << esc(a.folder) << "</div></td>";
        out << "<td>" << esc(a.year) << "</td>";
        out << "<td>" << esc(a.format) << "</td>";
        out << "<td class=\"num\">" << (a.album_dr ? "DR" + std::to_string(*a.album_dr) : "—") << "</td>";
        out << "<td class=\"num\">" << figure(a.lufs, "%+.1f") << "</td>";
        out << "<td class=\"num\">" << figure(a.true_peak, "%+.1f") << "</td>";
        out << "<td>";
        // The flag serves twice, as the CSS class that gives the badge its colour and as its
        // label.
        for (const auto& f : a.flags) out << "<span class=\"badge " << esc(f) << "\">" << esc(f) << "</span> ";
        if (a.reviewed)
            out << "<span class=\"badge reviewed\">revisado</span> " << esc(a.review_note);
        // An album without findings gets no list at all, rather than an empty one.
        if (!a.evidence.empty()) {
            out << "<ul class=\"evidence\">";
            for (const auto& e : a.evidence) out << "<li>" << esc(e) << "</li>";
            out << "</ul>";
        }
        out << "</td></tr>\n";
    }
    // The script comes after the table because it runs as soon as it is parsed and looks up the
    // table, its rows and the controls at once.
    out << "</tbody></table>\n" << kScript << "</body>\n</html>\n";
    out.flush();
}

}  // namespace collection
