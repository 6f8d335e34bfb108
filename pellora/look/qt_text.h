// The pipeline's texts (UTF-8 std::string) as Qt's.
#pragma once

#include <QString>
#include <string>

namespace pellora {

inline QString q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace pellora
