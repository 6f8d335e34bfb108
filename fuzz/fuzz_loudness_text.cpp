// ffmpeg's standard error of the loudness pass (EBU R128 summary and the
// statistics filter) into the four loudness figures.
#include <cmath>
#include <cstdint>

#include "fuzz/fuzz_support.h"
#include "lookup/loudness.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text = fuzzsupport::as_text(data, size);
    const auto info = lookup::parse_loudness(text);
    for (const auto& figure : {info.lufs, info.true_peak, info.peak_dbfs, info.rms_db})
        if (figure && std::isnan(*figure)) __builtin_trap();  // a figure is a number
    (void)lookup::round_decimal_1(text);
    return 0;
}
