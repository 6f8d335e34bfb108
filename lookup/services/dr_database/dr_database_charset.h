// The DR database's pages arrive in whatever character set the site
// declares; the HTML parser wants UTF-8. This turns a reply body into UTF-8
// text so that accented artist and album names survive.
#pragma once

#include <string>
#include <string_view>

namespace lookup {

// The "charset" parameter of a Content-Type header value, lower-cased and
// unquoted ("text/html; charset=ISO-8859-1" gives "iso-8859-1"); empty when
// there is none.
std::string charset_of_content_type(std::string_view content_type);

// The character set an HTML document names for itself in a <meta charset>
// or <meta http-equiv="Content-Type" content="...; charset=..."> among its
// first 1024 bytes, lower-cased; empty when there is none.
std::string charset_of_html_meta(std::string_view body);

// The body as UTF-8, from the reply's Content-Type header value:
// - a declared UTF-8 body is kept as it is (the parser replaces bad bytes);
// - ISO-8859-1, US-ASCII and Windows-1252 (and their usual aliases) are all
//   read as Windows-1252, as browsers do, so every byte maps to a character;
// - another declared set is converted with iconv, a byte it cannot read
//   becoming U+FFFD; a set iconv does not know is read as Windows-1252;
// - with nothing declared (neither in the header nor in a <meta> of the
//   page) a body that is valid UTF-8 stays, anything else is read as
//   Windows-1252.
// Never fails: every input gives some text.
std::string body_as_utf8(std::string_view body, std::string_view content_type);

// Windows-1252 bytes to UTF-8 (bytes the set leaves undefined map to the
// control characters of the same number).
std::string windows1252_to_utf8(std::string_view bytes);

bool is_valid_utf8(std::string_view bytes);

}  // namespace lookup
