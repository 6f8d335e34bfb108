// The application-wide style sheet.
#pragma once

#include <string>

namespace pellora {

// STYLE: window background and text, transparent labels, buttons and the
// progress bar, all in the window's palette; then the parts Qt would draw in
// its light palette (scroll bars, menus, tooltips, the inputs and lists of
// the dialogs) and the focus marks.
std::string style_sheet();

}  // namespace pellora
