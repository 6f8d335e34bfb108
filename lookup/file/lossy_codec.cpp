/*
 * Compares a decoder name with a fixed list, exactly and with regard to case, so "MP3", an empty
 * name and any codec not listed all give false.
 */
#include "lookup/file/lossy_codec.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace lookup {

bool lossy_codec(const std::string& codec_name) {
    static constexpr std::array<std::string_view, 14> lossy{"mp3",    "mp3float", "mp2",       "aac",       "aac_latm",
                                                            "vorbis", "opus",     "wmav1",     "wmav2",     "wmapro",
                                                            "musepack7", "musepack8", "ac3", "eac3"};
    return std::find(lossy.begin(), lossy.end(), codec_name) != lossy.end();
}

}  // namespace lookup
