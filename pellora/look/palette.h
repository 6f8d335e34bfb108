// The window's colours. Every style sheet and rich text of the window takes
// its colours from here; the rules map values to these names.
#pragma once

#include <optional>

namespace pellora {

inline constexpr const char* BG = "#1a1a2e";
inline constexpr const char* PANEL = "#16213e";
inline constexpr const char* BORDER = "#2a2a4a";
inline constexpr const char* ACCENT = "#7c83fd";
inline constexpr const char* RED = "#e94560";
inline constexpr const char* GREEN = "#50fa7b";
inline constexpr const char* TEXT = "#e0e0e0";
inline constexpr const char* MUTED = "#888888";
inline constexpr const char* YELLOW = "#f1fa8c";
inline constexpr const char* ROW_EVEN = "#1c2440";
inline constexpr const char* ROW_ODD = PANEL;
inline constexpr const char* ROW_CURRENT = "#1a2838";

// 14 and up GREEN, 10-13 ACCENT, 7-9 YELLOW, below RED.
const char* dr_color(int dr);

// 90 and up GREEN, 70-89 ACCENT, 50-69 YELLOW, below RED.
const char* confidence_color(int confidence);

// Sample or true peak in dBFS: above -1 RED, above -3 YELLOW, else GREEN;
// no value gives no colour (nullptr).
const char* peak_color(std::optional<double> peak);

}  // namespace pellora
