#include "lookup/stream_info.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "lookup/json_read.h"
#include "lookup/media_tools.h"
#include "lookup/settings.h"
#include "redudedid/process.h"

namespace lookup {
namespace {

// A whole number from a JSON value: an integer, a float (cut toward zero) or
// a decimal text with optional blanks around it. Empty when it is none.
std::optional<long long> whole_number(const nlohmann::json& value) {
    if (value.is_number_integer()) return value.get<long long>();
    if (value.is_number_float()) {
        double d = value.get<double>();
        if (!(d > -9.2e18 && d < 9.2e18)) return std::nullopt;
        return static_cast<long long>(d);
    }
    if (!value.is_string()) return std::nullopt;
    const std::string& text = value.get_ref<const std::string&>();
    size_t b = 0, e = text.size();
    while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
    while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
    if (b < e && text[b] == '+') ++b;
    long long n = 0;
    auto [ptr, ec] = std::from_chars(text.data() + b, text.data() + e, n);
    if (ec != std::errc() || ptr != text.data() + e || b == e) return std::nullopt;
    return n;
}

bool empty_member(const nlohmann::json& stream, const char* name) {
    auto it = stream.find(name);
    return it == stream.end() || it->is_null() || (it->is_string() && it->get_ref<const std::string&>().empty());
}

}  // namespace

std::string dsd_rate_label(long long true_rate_hz) {
    switch (true_rate_hz) {
        case 2822400: return "DSD64";
        case 5644800: return "DSD128";
        case 11289600: return "DSD256";
        case 22579200: return "DSD512";
        default: return std::to_string(true_rate_hz / 1000) + "kHz";
    }
}

StreamInfo parse_stream_info(std::string_view ffprobe_json) {
    StreamInfo info;
    auto doc = jsonread::parse(ffprobe_json);
    if (!doc.is_object()) return info;
    auto streams = doc.find("streams");
    if (streams == doc.end() || !streams->is_array() || streams->empty()) return info;
    const auto& stream = streams->front();
    if (!stream.is_object()) return info;

    // Every conversion comes before anything is stored: one bad value leaves
    // the whole record empty.
    long long rate = 0;
    if (!empty_member(stream, "sample_rate")) {
        auto r = whole_number(stream["sample_rate"]);
        if (!r) return info;
        rate = *r;
    }
    long long bits = 0;
    auto bps = stream.find("bits_per_sample");
    bool have_bps = !empty_member(stream, "bits_per_sample") && !(bps->is_number() && bps->get<double>() == 0);
    if (have_bps) {
        auto b = whole_number(*bps);
        if (!b) return info;
        bits = *b;
    } else if (!empty_member(stream, "bits_per_raw_sample")) {
        auto b = whole_number(stream["bits_per_raw_sample"]);
        if (!b) return info;
        bits = *b;
    }
    std::string codec;
    if (!empty_member(stream, "codec_name")) {
        const auto& c = stream["codec_name"];
        if (!c.is_string()) return info;
        codec = c.get<std::string>();
    }
    std::optional<long long> channels;
    if (auto ch = stream.find("channels"); ch != stream.end() && !ch->is_null()) {
        channels = whole_number(*ch);
        if (!channels) return info;
    }

    // The prober names a "stream" of 0 Hz and 0 channels for any file whose
    // extension suggests a format it then cannot read: that is no audio.
    if (rate == 0 && channels.value_or(0) == 0) return info;

    info.channels = channels;
    info.codec = codec;
    std::string lower = codec;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
    if (lower.find("dsd") != std::string::npos) {
        // The prober counts eight one-bit samples as one. A rate that
        // cannot be counted so (it would overflow) is no rate: nothing is kept.
        constexpr long long kMax = std::numeric_limits<long long>::max() / 8;
        if (rate > kMax || rate < -kMax) return StreamInfo{};
        info.sample_rate = SampleRate(dsd_rate_label(rate * 8));
        info.bit_depth = 1;
    } else {
        info.sample_rate = SampleRate(rate);
        if (bits != 0) info.bit_depth = bits;
    }
    return info;
}

StreamInfo audio_info(const std::string& path, const std::string& ffprobe) {
    try {
        process::Options options;
        options.timeout = media_tools::kProbeTimeout;
        auto result = process::run(media_tools::probe_stream(ffprobe, path), options);
        if (!result.started || result.timed_out) return {};
        return parse_stream_info(result.out);
    } catch (...) {
        return {};
    }
}

StreamInfo audio_info(const std::string& path) { return audio_info(path, tools().ffprobe); }

}  // namespace lookup
