/*
 * Builds one Qt style sheet as a string by joining fixed rules with the palette's colours. A broad
 * rule first gives every widget the dark background and light text, and narrower rules then adjust
 * single widget types, their parts and their states. Nothing is cached or applied here: each call
 * returns a fresh string, and the caller has to set it.
 */
#include "pellora/look/style.h"

#include "pellora/look/palette.h"

namespace pellora {

// Style sheets set on a single widget, such as those in the folder dialog, take precedence over an
// application-wide one where both set the same property. A change here therefore may not show on
// widgets that bring their own rules.
std::string style_sheet() {
    // The palette holds plain character pointers, and two of those cannot be joined with +.
    // Copying them into std::string makes every + below a string operation.
    const std::string bg = BG, panel = PANEL, border = BORDER, accent = ACCENT, text = TEXT, muted = MUTED;
    // Neighbouring literals are merged before any + is applied, so a rule may run over several
    // source lines, but each needs its own closing brace. Labels are made transparent because the
    // first rule would otherwise paint a window-coloured box behind them on panels. Hover changes
    // only the button's background and focus only its border colour, so both can show at once.
    // Scroll bar arrows are sized to zero, and the handle's minimum length keeps it easy to grab
    // in long content. In the header rule "border: none" must precede the right and bottom
    // borders, or it would erase them.
    return "QMainWindow, QWidget { background-color: " + bg + "; color: " + text +
           "; font-family: -apple-system, \"Helvetica Neue\", sans-serif; "
           "selection-background-color: " + accent + "; selection-color: " + bg + "; }\n"
           "QLabel { background: transparent; }\n"
           "QPushButton { background-color: " + panel + "; color: " + accent + "; border: 1px solid " + border +
           "; border-radius: 6px; padding: 8px 18px; font-size: 13px; }\n"
           "QPushButton:hover { background-color: " + border + "; }\n"
           "QPushButton:disabled { color: " + muted + "; }\n"
           "QProgressBar { background-color: " + panel + "; border: 1px solid " + border +
           "; border-radius: 4px; height: 6px; text-align: center; }\n"
           "QProgressBar::chunk { background-color: " + accent + "; border-radius: 4px; }\n"
           // Everything else the window and its dialogs show, so that nothing
           // falls back to the light palette.
           "QPushButton:focus { border-color: " + accent + "; }\n"
           "QScrollBar:vertical { background: " + bg + "; width: 10px; margin: 0px; border: none; }\n"
           "QScrollBar:horizontal { background: " + bg + "; height: 10px; margin: 0px; border: none; }\n"
           "QScrollBar::handle:vertical { background: " + border + "; border-radius: 4px; min-height: 28px; margin: 1px; }\n"
           "QScrollBar::handle:horizontal { background: " + border + "; border-radius: 4px; min-width: 28px; margin: 1px; }\n"
           "QScrollBar::handle:hover { background: " + muted + "; }\n"
           "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; background: none; }\n"
           "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n"
           "QAbstractScrollArea::corner { background: " + bg + "; border: none; }\n"
           "QToolTip { background-color: " + panel + "; color: " + text + "; border: 1px solid " + border +
           "; padding: 4px; }\n"
           "QMenuBar { background-color: " + bg + "; color: " + text + "; border-bottom: 1px solid " + border + "; }\n"
           "QMenuBar::item { background: transparent; padding: 4px 10px; }\n"
           "QMenuBar::item:selected, QMenuBar::item:pressed { background-color: " + border + "; }\n"
           "QMenu { background-color: " + panel + "; color: " + text + "; border: 1px solid " + border +
           "; padding: 4px 0px; }\n"
           "QMenu::item { padding: 5px 28px 5px 20px; background: transparent; }\n"
           "QMenu::item:selected { background-color: " + border + "; color: " + text + "; }\n"
           "QMenu::item:disabled { color: " + muted + "; }\n"
           "QMenu::separator { height: 1px; background: " + border + "; margin: 4px 8px; }\n"
           "QLineEdit, QComboBox, QAbstractSpinBox { background-color: " + panel + "; color: " + text +
           "; border: 1px solid " + border + "; border-radius: 4px; padding: 3px 6px; }\n"
           "QLineEdit:focus, QComboBox:focus { border-color: " + accent + "; }\n"
           "QComboBox QAbstractItemView { background-color: " + panel + "; color: " + text + "; border: 1px solid " +
           border + "; }\n"
           "QAbstractItemView { background-color: " + panel + "; color: " + text + "; border: 1px solid " + border +
           "; alternate-background-color: " + bg + "; }\n"
           "QHeaderView::section { background-color: " + panel + "; color: " + muted +
           "; border: none; border-right: 1px solid " + border + "; border-bottom: 1px solid " + border +
           "; padding: 3px 6px; }\n"
           "QToolButton { background-color: " + panel + "; color: " + text + "; border: 1px solid " + border +
           "; border-radius: 4px; padding: 2px; }\n"
           "QToolButton:hover { background-color: " + border + "; }\n"
           "QCheckBox, QRadioButton { background: transparent; }\n";
}

}  // namespace pellora
