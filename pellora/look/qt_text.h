// The window's texts come from the pipeline as UTF-8 std::string.
#pragma once

#include <QString>
#include <string>

namespace pellora {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace pellora
