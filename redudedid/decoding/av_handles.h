// Owning handles for the FFmpeg objects the decoder keeps, and the text and
// the DecodeError of an FFmpeg error code. Private to redudedid/decoding.
#pragma once

#include <memory>
#include <string>

#include "redudedid/decoding/decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/error.h>
#include <libavutil/frame.h>
}

namespace redudedid::decoding {

struct FrameFree {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFree {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};

using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

inline std::string av_error_text(int code) {
    char buf[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buf, sizeof buf);
    return buf;
}

// A failure to read the file's container, "`what`: FFmpeg's words": data no
// demuxer takes (or that ends too soon) is no audio it knows; any other
// error (an I/O error) leaves the file unreadable.
inline DecodeError read_error(const std::string& what, int code) {
    const bool not_audio = code == AVERROR_INVALIDDATA || code == AVERROR_EOF;
    return DecodeError(not_audio ? DecodeError::Kind::not_audio : DecodeError::Kind::unreadable,
                       what + ": " + av_error_text(code), av_error_text(code));
}

}  // namespace redudedid::decoding
