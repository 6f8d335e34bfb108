// Whether downloaded bytes really are a picture: a cover from a web service
// is kept only when it decodes as a JPEG or PNG image of a sane size.
#pragma once

#include <string_view>

namespace lookup {

// Largest picture accepted, in pixels (8000 x 8000); bigger claims are
// treated as broken rather than decoded.
inline constexpr unsigned long long kMaxPicturePixels = 64'000'000ULL;

// True when `bytes` decode as a whole JPEG or PNG image. Never throws and
// prints nothing; a truncated or damaged image is false.
bool decodes_as_picture(std::string_view bytes);

}  // namespace lookup
