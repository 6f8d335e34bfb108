// The status line while a lookup runs: the stage, and for the whole-file
// work the share of the file done.
#pragma once

#include <optional>
#include <string>

namespace pellora {

// "Identificando…" or "Midiendo…  ·  42%". `permille` is the share done in
// thousandths; none (or a negative value) leaves the percentage out.
std::string progress_line(const std::string& stage, std::optional<int> permille);

// "LUFS · LRA 6.1 LU", or "LUFS" without a loudness range.
std::string lufs_caption(std::optional<double> lra);

}  // namespace pellora

namespace pellora {

// What a part of the report shows until the lookup has worked it out.
inline constexpr const char* PENDING_TEXT = "calculando…";

}  // namespace pellora
