/*
 * Maps numbers to palette colours by testing limits from the top down, so the first one met
 * decides.
 */
#include "pellora/look/palette.h"

namespace pellora {

const char* dr_color(int dr) {
    if (dr >= 14) return GREEN;
    if (dr >= 10) return ACCENT;
    if (dr >= 7) return YELLOW;
    return RED;
}

const char* confidence_color(int confidence) {
    if (confidence >= 90) return GREEN;
    if (confidence >= 70) return ACCENT;
    if (confidence >= 50) return YELLOW;
    return RED;
}

// Comparisons are strict: exactly -1.0 is YELLOW and exactly -3.0 is GREEN.
const char* peak_color(std::optional<double> peak) {
    if (!peak) return nullptr;
    if (*peak > -1.0) return RED;
    if (*peak > -3.0) return YELLOW;
    return GREEN;
}

}  // namespace pellora
