// One caption/value row of the metadata block.
#pragma once

#include <QHBoxLayout>
#include <QLabel>

namespace pellora {

class ReportText;

// Caption (MUTED, 12 px, 90 px wide, right-aligned), 10 px, then the value
// label restyled to TEXT, 13 px, word wrap, stretching.
QHBoxLayout* meta_row(const QString& caption, ReportText* value);

// A value of such a row: the text in the row's own look, or a quiet
// "calculando…" while the lookup works it out.
void set_meta_value(ReportText* value, const QString& text);
void set_meta_pending(ReportText* value);

}  // namespace pellora
