/*
 * Shows the notes of a lookup as one selectable label, hidden as long as no note is left to show.
 */
#include "pellora/report/notes_list.h"

#include "pellora/look/palette.h"
#include "pellora/report/report_text.h"

namespace pellora {

NotesList::NotesList(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    // Tab reaches the notes; the keyboard can select and copy them.
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFocusPolicy(Qt::StrongFocus);
    make_copyable(this);
    setToolTip(QStringLiteral("Lo que la búsqueda no pudo hacer, y por qué"));
    setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 10px; padding: 0px 4px; border: 1px solid transparent; "
                                 "border-radius: 4px; } QLabel:focus { border-color: %2; }")
                      .arg(MUTED, ACCENT));
    hide();
}

// Each call replaces the whole list. With the notes "a", "" and "b" and leave_out "b", one line is
// left, "· a", and count() gives 1.
void NotesList::set_notes(const std::vector<std::string>& notes, const std::string& leave_out) {
    QString text;
    count_ = 0;
    for (const std::string& note : notes) {
        if (note.empty() || (!leave_out.empty() && note == leave_out)) continue;
        // The count goes up only for notes that are kept, so a skipped first note leaves no blank
        // line at the top.
        if (count_++ > 0) text += QLatin1Char('\n');
        text += QStringLiteral("· ") + QString::fromStdString(note);
    }
    setText(text);
    setVisible(count_ > 0);
}

}  // namespace pellora
