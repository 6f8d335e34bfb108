// The application-wide style sheet.
#pragma once

#include <string>

namespace pellora {

// STYLE: window background and text, transparent labels, buttons and the
// progress bar, all in the window's palette.
std::string style_sheet();

}  // namespace pellora
