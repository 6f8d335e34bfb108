#include "pellora/look/style.h"

#include "pellora/look/palette.h"

namespace pellora {

std::string style_sheet() {
    const std::string bg = BG, panel = PANEL, border = BORDER, accent = ACCENT, text = TEXT, muted = MUTED;
    return "QMainWindow, QWidget { background-color: " + bg + "; color: " + text +
           "; font-family: -apple-system, \"Helvetica Neue\", sans-serif; }\n"
           "QLabel { background: transparent; }\n"
           "QPushButton { background-color: " + panel + "; color: " + accent + "; border: 1px solid " + border +
           "; border-radius: 6px; padding: 8px 18px; font-size: 13px; }\n"
           "QPushButton:hover { background-color: " + border + "; }\n"
           "QPushButton:disabled { color: " + muted + "; }\n"
           "QProgressBar { background-color: " + panel + "; border: 1px solid " + border +
           "; border-radius: 4px; height: 6px; text-align: center; }\n"
           "QProgressBar::chunk { background-color: " + accent + "; border-radius: 4px; }\n";
}

}  // namespace pellora
