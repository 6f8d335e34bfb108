// The magma colour map: dark purple for 0, pale yellow for 1.
#pragma once

#include <array>
#include <cstdint>

namespace lookup {

struct Rgb {
    std::uint8_t r, g, b;
};

const std::array<Rgb, 256>& magma_table();

// Entry min(255, floor(v * 256)) for v in 0 ... 1.
Rgb magma(double v);

}  // namespace lookup
