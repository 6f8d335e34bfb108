/*
 * Collects what libavformat found in an opened file into a StreamFacts, with no packet read here.
 * read_stream_facts takes the format from the container, the codec details from the stream's
 * parameters and the tags from both. Values that libav marks as unknown leave the field at its
 * default, so a reader can tell an absent duration from a measured one.
 */
#include "redudedid/decoding/stream_facts.h"

#include <cstring>

#include "redudedid/decoding/av_handles.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/dict.h>
}

namespace redudedid::decoding {
namespace {

void append_tags(const AVDictionary* dict, std::vector<std::pair<std::string, std::string>>& out) {
    // The empty key with AV_DICT_IGNORE_SUFFIX matches every entry, and passing the previous entry
    // back moves on to the next.
    const AVDictionaryEntry* e = nullptr;
    while ((e = av_dict_get(dict, "", e, AV_DICT_IGNORE_SUFFIX))) out.emplace_back(e->key, e->value);
}

// avcodec_string() on a context made from the stream's parameters, the way
// the format dump of the probing program builds it; the text after "Audio: ".
std::string codec_summary(const AVCodecParameters& par) {
    CodecContextPtr ctx(avcodec_alloc_context3(nullptr));
    if (!ctx || avcodec_parameters_to_context(ctx.get(), &par) < 0) return {};
    ctx->codec = avcodec_find_decoder(par.codec_id);
    char buf[512] = {};
    avcodec_string(buf, sizeof buf, ctx.get(), 0);
    ctx->codec = nullptr;
    // "Audio: mp3, 44100 Hz" becomes "mp3, 44100 Hz"; text without a colon is returned whole.
    const char* colon = std::strstr(buf, ": ");
    return colon ? std::string(colon + 2) : std::string(buf);
}

}  // namespace

StreamFacts read_stream_facts(const AVFormatContext& format, int stream_index, std::int64_t file_size) {
    const AVStream& st = *format.streams[stream_index];
    const AVCodecParameters& par = *st.codecpar;
    StreamFacts f;
    f.format_name = format.iformat ? format.iformat->name : "";
    f.codec_name = avcodec_get_name(par.codec_id);
    if (const char* s = av_get_sample_fmt_name(static_cast<AVSampleFormat>(par.format))) f.sample_fmt = s;
    f.sample_rate = par.sample_rate;
    f.channels = par.ch_layout.nb_channels;
    // An unspecified order has a channel count but no speaker positions, so there is no layout to
    // describe.
    if (par.ch_layout.order != AV_CHANNEL_ORDER_UNSPEC) {
        char buf[256] = {};
        if (av_channel_layout_describe(&par.ch_layout, buf, sizeof buf) >= 0) f.channel_layout = buf;
    }
    f.bits_per_sample = av_get_bits_per_sample(par.codec_id);
    f.bits_per_raw_sample = par.bits_per_raw_sample > 0 ? par.bits_per_raw_sample : 0;
    if (format.duration != AV_NOPTS_VALUE) f.duration = static_cast<double>(format.duration) / AV_TIME_BASE;
    if (format.bit_rate > 0) f.bit_rate = format.bit_rate;
    if (file_size >= 0) f.size = file_size;
    // Stream durations count ticks of the stream's own time base: 441000 ticks of 1/44100 s are 10
    // s.
    if (st.duration != AV_NOPTS_VALUE) f.stream_duration = static_cast<double>(st.duration) * av_q2d(st.time_base);
    if (par.bit_rate > 0) f.stream_bit_rate = par.bit_rate;
    f.codec_summary = codec_summary(par);
    // Container tags come first, then the stream's; a key found in both is kept twice, in that
    // order.
    append_tags(format.metadata, f.tags);
    append_tags(st.metadata, f.tags);
    return f;
}

}  // namespace redudedid::decoding
