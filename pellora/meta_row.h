// One caption/value row of the metadata block.
#pragma once

#include <QHBoxLayout>
#include <QLabel>

namespace pellora {

// Caption (MUTED, 12 px, 90 px wide, right-aligned), 10 px, then the value
// label restyled to TEXT, 13 px, word wrap, stretching.
QHBoxLayout* meta_row(const QString& caption, QLabel* value);

}  // namespace pellora
