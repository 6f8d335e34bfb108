/*
 * Turns the decoder's facts into a StreamInfo, leaving a field empty where they give no usable
 * value. audio_info opens the file and hands its facts to stream_info_of, which calls
 * dsd_rate_label for DSD streams.
 */
#include "lookup/file/stream_info.h"

#include "common/text.h"

namespace lookup {

std::string dsd_rate_label(long long true_rate_hz) {
    switch (true_rate_hz) {
        case 2822400: return "DSD64";
        case 5644800: return "DSD128";
        case 11289600: return "DSD256";
        case 22579200: return "DSD512";
        // Integer division drops the rest: 8467200 Hz gives "8467kHz".
        default: return std::to_string(true_rate_hz / 1000) + "kHz";
    }
}

StreamInfo stream_info_of(const redudedid::decoding::StreamFacts& facts) {
    StreamInfo info;
    const long long rate = facts.sample_rate;
    // The declared bits per sample, else the decoder's raw bits, else unknown.
    const long long bits = facts.bits_per_sample != 0 ? facts.bits_per_sample : facts.bits_per_raw_sample;
    // Both must be zero; a stream with channels but a rate of 0 is still recorded.
    if (rate == 0 && facts.channels == 0) return info;

    info.channels = facts.channels;
    info.codec = facts.codec_name;
    if (facts.stream_duration && *facts.stream_duration > 0)
        info.duration = facts.stream_duration;
    else if (facts.duration && *facts.duration > 0)
        info.duration = facts.duration;
    // The name is lower-cased first, so the test ignores case. A declared 352800 Hz becomes
    // 2822400 below, hence "DSD64".
    if (common::text::lower_ascii(facts.codec_name).find("dsd") != std::string::npos) {
        // The decoder counts eight one-bit samples as one.
        info.sample_rate = SampleRate(dsd_rate_label(rate * 8));
        info.bit_depth = 1;
    } else {
        info.sample_rate = SampleRate(rate);
        if (bits != 0) info.bit_depth = bits;
    }
    return info;
}

StreamInfo audio_info(const std::string& path) {
    try {
        return stream_info_of(redudedid::decoding::Decoder(path).facts());
    } catch (const redudedid::decoding::DecodeError&) {
        return {};  // not an audio file this decoder can open
    }
}

}  // namespace lookup
