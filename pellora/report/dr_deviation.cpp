/*
 * Averages the DR texts that convert to integers and words the file's distance from that mean as a
 * coloured arrow line, or returns nothing when the distance is small.
 */
#include "pellora/report/dr_deviation.h"

#include "pellora/look/palette.h"
#include "pellora/look/text_format.h"

namespace pellora {

std::optional<std::string> dr_deviation_html(long long dr,
                                             const std::vector<std::optional<std::string>>& other_drs) {
    double sum = 0;
    int count = 0;
    for (const auto& text : other_drs) {
        if (!text) continue;
        if (auto v = parse_int(*text)) {
            sum += static_cast<double>(*v);
            ++count;
        }
    }
    // Leaving here also keeps the division below from dividing by zero.
    if (count == 0) return std::nullopt;
    double mean = sum / count;
    double diff = static_cast<double>(dr) - mean;
    std::string head;
    const char* colour;
    // The unrounded difference is tested, and exactly 2 counts. With 12 against 8 and 10 the mean
    // is 9 and the line reads "▲ +3  vs media DR9"; with 10 against 8 and 9 the difference is 1.5
    // and nothing is shown.
    if (diff >= 2) {
        head = "▲ +" + fixed(diff, 0);
        colour = GREEN;
    } else if (diff <= -2) {
        head = "▼ " + fixed(diff, 0);
        colour = RED;
    } else {
        return std::nullopt;
    }
    return std::string("<span style=\"color:") + colour +
           "; font-size:12px; font-weight:bold;\">" + head + "</span>" +
           "<span style=\"color:" + MUTED + "; font-size:10px; white-space:pre;\">  vs media DR" +
           fixed(mean, 0) + "</span>";
}

}  // namespace pellora
